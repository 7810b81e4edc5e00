// The folder's server-side lock, with the folder data that comes back with it, and the re-binding
// of a folder in its tree.
#include "connection/project_data.h"
#include "instances/folders/hierarchy_folder.h"
#include "kx/comutil.h"
#include "runtime/records/cfrec.h"
#include "runtime/records/extract_fields.h"
#include "runtime/strings/string_helpers.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kLockNoRowIdText = 403;  // "Tree node does not exist."

}  // namespace

HRESULT CHierarchyFolder::Reinitialize() {
  // The map's reference goes first; this one keeps the folder meanwhile.
  CComPtr<_IBaseEntityFolder> self(Internal());
  const LONG id = NodeId();
  CBaseHierarchyTreeManager::TreeLock lock(*tree_);
  CBstr idText;
  idText.Format(u"%ld", id);
  HRESULT hr = tree_->ForgetNodes(idText);
  if (FAILED(hr)) return hr;
  return Bind(link_, id, -1, data_->FatherId(), name_);
}

HRESULT CHierarchyFolder::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  FolderLock lock(*this);
  // The lock state is the entity data's: its lock is held too, the tree's taken first.
  CKxBaseField::LockGuard entity(*data_);
  const CObjectTypeInfo& type = data_->Type();
  if (data_->IsVirtual() || type.versionStampFieldName_.IsEmpty()) return S_FALSE;
  CBstr fieldList;
  for (int level = 0; level < CFolderFieldSets::kCount; ++level) {
    // A folder is given a set of its class once the set is loaded.
    if (data_->Level(level).set.IsNull()) continue;
    CBstr names;
    HRESULT hr = data_->GetLevelFieldNames(level, names);
    if (FAILED(hr)) return hr;
    if (!fieldList.IsEmpty() && !names.IsEmpty()) fieldList += u',';
    fieldList += names;
  }
  BSTR stamp = nullptr;
  HRESULT hr = data_->GetFieldString(type.versionStampFieldName_, &stamp, nullptr, link_);
  const CBstr version(stamp, false);
  if (FAILED(hr)) return hr;
  _variant_t id;
  hr = data_->get_ID(&id);
  if (FAILED(hr)) return hr;
  CFRec request;
  request.AddItem(u"TYPE", type.tableName_.GetString());
  request.AddItem(u"KEY", CBstr(static_cast<const VARIANT&>(id)).GetString());
  request.AddItem(u"version", version.GetString());
  request.AddItem(u"FIELD", fieldList.GetString());
  if (!data_->IsLockStale(type.tableName_, link_)) return S_OK;
  CBstr answer;
  hr = data_->SendObjectLock(link_, request.GetRecordString(), answer);
  if (FAILED(hr)) return hr;
  CBstr data;
  hr = data_->ParseLockState(answer, type.tableName_, id, data);
  if (FAILED(hr)) return hr;
  return ApplyLockData(data, fieldList, changed);
}

HRESULT CHierarchyFolder::ApplyLockData(const CBstr& data, const CBstr& fieldList, VARIANT_BOOL* changed) {
  const LONG ownId = NodeId();
  CFRec records(data);
  while (records.ReadRecord() > 0) {
    const LONG id = NAuxiliary::StringToLong(records.GetValue(u"ID"));
    if (id == 0) return data_->MakeKxErrorId(KxOLE_NONODE, kLockNoRowIdText);
    const CBstr fields(records.GetValue(u"FIELDS"));
    const CBstr kept = Global::ExtractFields(fieldList, fields);
    if (id == ownId) {
      CFRec name(Global::ExtractFields(CBstr(*row_.nameField), fields));
      if (name.ReadRecord() > 0) name_ = CBstr(name.GetValue(*row_.nameField));
      Internal()->_SetNodeData_(_variant_t(kept.GetString()));
      Reinitialize();
      continue;
    }
    // The record is another folder's: it is kept under that folder's key, where that folder will
    // look for it.
    CEntityIds other;
    other.SetExtensibleID(data_->Type(), link_, _variant_t(id));
    if (data_->ProjectData()->PutCachedData(data_->TableName(), other.GetObjectKey(CBstr()), kept) != 0)
      return data_->MakeKxErrorCode(KxOLE_UNEXPECTED);
    *changed = VARIANT_TRUE;
  }
  return S_OK;
}
