/*
 * Supplies the data behind a tree folder: which fields it has, its loaded values and the request
 * that fetches its record. The field sets hang on the tree's row and are filled from the system
 * fields by the first folder that asks; later folders only attach them. LoadNodeFields needs the
 * system-field set attached first, because it takes the field names for an empty record from level
 * 0.
 */
#include "instances/folders/folder_data.h"

#include "instances/folders/folder_tree.h"
#include "metadata/system_fields.h"
#include "runtime/records/cfrec.h"

namespace {

// The selection of a set of the folder table in the system fields.
CBstr SetSelection(const CBstr& tables, int index) {
  // Writes one record per table of the comma-separated list. For "A,B" and index 0 that is two
  // records, each with SF_IS_SYSTEM Y; index 2 adds no such item and so selects both kinds.
  CBstrList names;
  tables.Split(&names, u',');
  CFRec selection;
  for (const CBstr& table : names) {
    selection.AddItem(u"SF_TABLE_NAME", table.GetString());
    if (index == 0) selection.AddItem(u"SF_IS_SYSTEM", u"Y");
    if (index == 1) selection.AddItem(u"SF_IS_SYSTEM", u"N");
    selection.WriteRecord();
  }
  return CBstr(selection.Buffer());
}

}  // namespace

CHierarchyFolderData::CHierarchyFolderData(const CObjectTypeInfo* type, const CFolderTreeRow& row)
    : CKxBaseSimpleKeyField(type), row_(row) {}

HRESULT CHierarchyFolderData::LoadFieldSets(const CRemApiLinkXPtr& link) {
  // S_FALSE from a set loaded earlier counts as success; a failure keeps the sets already loaded.
  for (int index = 0; index < CFolderFieldSets::kCount; ++index) {
    const HRESULT hr = LoadFieldSet(index, link);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CHierarchyFolderData::LoadFieldSet(int index, const CRemApiLinkXPtr& link) {
  if (index < 0 || index >= CFolderFieldSets::kCount) return E_INVALIDARG;
  CFolderFieldSets& shared = *row_.fieldSets;
  try {
    HRESULT result = S_FALSE;
    RefPtr<CFieldSet> set;
    {
      // The class's lock guards the sets only: the folder's own lock is taken after it is left.
      CComCritSecLock<CComAutoCriticalSection> guard(shared.lock);
      if (shared.sets[index].IsNull()) shared.sets[index] = RefPtr<CFieldSet>(new CFieldSet);
      if (!shared.loaded[index]) {
        CComPtr<CSystemFields> fields;
        GetSystemFields(link, fields);
        CBstrList names;
        const HRESULT hr = fields->GetFieldList(SetSelection(*row_.table, index), names);
        if (FAILED(hr)) return hr;
        for (const CBstr& name : names) shared.sets[index]->Add(name);
        shared.sets[index]->MarkFilled();
        // Set last, so a failed field list leaves the flag clear and the next call tries again.
        shared.loaded[index] = true;
        result = S_OK;
      }
      // A reference of its own lets the set be attached after the class's lock is left.
      set = shared.sets[index];
    }
    const HRESULT hr = SetLevelFieldSet(set, index);
    return FAILED(hr) ? hr : result;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

HRESULT CHierarchyFolderData::LoadNodeFields(const CBstr& recordText) {
  LockGuard guard(*this);
  try {
    Level(0).loaded = true;
    if (!recordText.IsEmpty()) {
      Fields().LoadRecord(recordText);
      return S_OK;
    }
    CBstr names;
    HRESULT hr = GetLevelFieldNames(0, names);
    if (FAILED(hr)) return hr;
    CBstrList list;
    names.Split(&list, u',');
    CFRec empty;
    for (const CBstr& name : list) empty.AddItem(name.GetString(), u"");
    Fields().LoadRecord(empty.GetRecordString());
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CHierarchyFolderData::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CFRec record(request);
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    record.AddItem(u"TABLE_NAME", *row_.table);
    // A father id that was never stored goes out as -1, its initial value.
    record.AddLong(u"OWNER_ID", FatherId());
    reply = FolderTree::ServerReply(link, u"GetSimpleKeyEntity", record.GetRecordString().GetString());
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
