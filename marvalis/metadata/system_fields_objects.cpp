// CSystemFields: the field-object list of a table, built through the field-object maker and
// cached per table.
#include <algorithm>

#include "framework_seams.h"
#include "kx/text.h"
#include "metadata/field_object.h"
#include "metadata/system_fields.h"
#include "metadata_field_objects.h"
#include "metadata_system_fields.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/log/log_record.h"

// Hands out one shared list object per table: callers get their own reference, not a copy of the
// list. The key is the table alone, so a cached list is returned whichever link is passed. The
// list is built outside the lock, because that runs handlers and calls back into methods that take
// it.
HRESULT CSystemFields::GetFieldsList(const CBstr& table, const CRemApiLinkXPtr& link, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  if (table.IsEmpty()) return MakeKxErrorId(KxOLE_INVALID_PARAM, 322);
  {
    Guard guard(lock_);
    auto cached = fieldsListCache_.find(table);
    if (cached != fieldsListCache_.end()) return cached->second.CopyTo(list);
  }

  CComPtr<IList> made;
  HRESULT hr = MakeFieldsList(table, link, &made);
  if (FAILED(hr)) return hr;

  Guard guard(lock_);
  // When another thread filled the entry meanwhile, its list is the answer.
  return fieldsListCache_.emplace(table, made).first->second.CopyTo(list);
}

// An extension handler may change the table or, with break-and-return, supply the selection
// itself; relatedFields then stays false.
HRESULT CSystemFields::MakeFieldsList(const CBstr& table, const CRemApiLinkXPtr& link, IList** list) {
  CBstr workTable(table);
  CBstr selection;
  LONG code = kExtensionFlowContinue;
  HRESULT hr = CallHandlerForGetFieldIList(AllHandlers(), workTable, selection, code);
  if (FAILED(hr)) return hr;
  bool relatedFields = false;
  if (code != kExtensionFlowBreakAndReturn) selection = BuildFieldListSelection(workTable, &relatedFields);

  CBstrList names;
  hr = GetFieldList(selection, names);
  if (FAILED(hr)) return hr;

  // Labelled fields first, by label (case-sensitive, the locale's order; equal labels keep list
  // order), then the unlabelled ones in list order.
  struct Entry {
    CBstr name;
    CBstr label;
  };
  // With fields A "Zeta", B without a label and C "Alpha", the result is C, A, B.
  std::vector<Entry> labelled, unlabelled;
  for (const CBstr& name : names) {
    CBstr label = GetFieldProperty(name, u"SF_USER_LABEL");
    (label.IsEmpty() ? unlabelled : labelled).push_back({name, label});
  }
  std::stable_sort(labelled.begin(), labelled.end(),
                   [](const Entry& a, const Entry& b) { return lstrcmpW(a.label, b.label) < 0; });
  labelled.insert(labelled.end(), unlabelled.begin(), unlabelled.end());

  // Filled as a local, so a failure halfway releases the partial list and the caller's pointer
  // stays null.
  CComPtr<IList> made;
  hr = Global::CreatePlainList(&made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  for (const Entry& entry : labelled) {
    LONG dataType = 0;
    hr = GetFieldDataType(entry.name, &dataType);
    if (FAILED(hr)) return hr;
    CComPtr<IKxField> field;
    hr = Global::CreateFieldObject(this, link, entry.name, dataType, relatedFields, &field);
    if (FAILED(hr)) return hr;
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // The variant only borrows the pointer; field keeps its reference and releases it at the end
    // of the turn, so item must not be cleared.
    item.pdispVal = field;
    hr = made->Add(item);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

// Drops only the field objects. The cached names stay, so the next GetFieldsList builds new
// objects from them, and lists already handed out live on through their own references.
void CSystemFields::RemoveCachedFieldsList(const CBstr& table) {
  if (table.IsEmpty()) return;
  // Declared before the guard on purpose: locals are destroyed in reverse order, so the lock is
  // gone before the list is released.
  CComPtr<IList> dropped;
  Guard guard(lock_);
  auto cached = fieldsListCache_.find(table);
  if (cached == fieldsListCache_.end()) return;
  dropped = cached->second;  // released after the lock
  fieldsListCache_.erase(cached);
}

