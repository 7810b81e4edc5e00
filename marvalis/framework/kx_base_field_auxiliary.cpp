// The objects that hang off an entity (its history, attachment factory and audit factories) and
// the answer whether it has attachments. The objects' classes are made through the makers of
// entity_service_makers.h.
#include "framework/entity_service_makers.h"
#include "framework/kx_base_field.h"

// Answers from one of the entity's own fields whether it has attachments, and gets its history,
// attachment factory and audit factories from the Global makers, which receive its key, its table
// and the caller's link. History and attachment factories are requested on each call under the
// entity's lock. An audit factory is kept in an atomic pointer after the first success and handed
// out again from there. Exceptions thrown while an object is made are turned into error codes.
HRESULT CKxBaseField::get_HasAttachment(VARIANT_BOOL* has, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!has) return E_POINTER;
  LockGuard guard(*this);
  *has = VARIANT_FALSE;
  if (Type().attachmentFieldName_.IsEmpty()) return S_OK;
  BSTR value = nullptr;
  HRESULT hr = GetFieldString(Type().attachmentFieldName_, &value, item, link, true);
  CBstr text(value, false);
  if (FAILED(hr)) return hr;
  *has = !text.IsEmpty() && text.CompareNoCase(u"Y") == 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKxBaseField::GetHistory(IDispatch** history, const CBstr& table, const CRemApiLinkXPtr& link) {
  if (!history) return E_POINTER;
  *history = nullptr;
  LockGuard guard(*this);
  // A virtual entity is refused before its key is read, whereas get_Attachments passes the virtual
  // state on to its maker.
  if (IsVirtual()) return E_FAIL;
  try {
    return Global::CreateHistory(link, table, GetObjectKey(CBstr()), history);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::get_History(IDispatch** history, const CRemApiLinkXPtr& link) {
  return GetHistory(history, TableName(), link);
}

HRESULT CKxBaseField::get_Attachments(IDispatch** attachments, const CRemApiLinkXPtr& link, bool folder,
                                      const CBstr& folderText) {
  if (!attachments) return E_POINTER;
  *attachments = nullptr;
  LockGuard guard(*this);
  try {
    return Global::CreateAttachmentFactory(Type().entityType_, GetObjectKey(CBstr()), IsVirtual(), TableName(), link,
                                           folder, folderText, attachments);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::KeptAuditFactory(std::atomic<IDispatch*>& kept, bool records, IDispatch** factory,
                                       const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (IDispatch* held = kept.load(std::memory_order_acquire)) {
    held->AddRef();
    *factory = held;
    return S_OK;
  }
  IDispatch* made = nullptr;
  try {
    CBstr key;
    {
      // The lock covers only the reading of the key. The maker runs without it, so two threads may
      // each make a factory, which the exchange below settles.
      LockGuard guard(*this);
      key = GetObjectKey(CBstr());
    }
    HRESULT hr = records ? Global::CreateAuditRecordFactory(Type().entityType_, key, TableName(), link, &made)
                         : Global::CreateAuditPropertyFactory(Type().entityType_, key, TableName(), link, &made);
    if (FAILED(hr)) return hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
  if (!made) return MakeError(E_FAIL, u"No audit factory was made.", Type().clsid_, GUID_NULL);
  // The first factory kept wins: a thread that made its own meanwhile hands out the kept one.
  IDispatch* expected = nullptr;
  // Counted before the exchange, because another thread can load the pointer and hand it out as
  // soon as the exchange succeeds.
  made->AddRef();  // the entity's reference
  if (!kept.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    // The loser gives up both references on its own factory, the maker's and the one meant for the
    // entity. The failed exchange has put the kept pointer into expected, which needs a reference
    // for this caller.
    made->Release();
    made->Release();
    expected->AddRef();
    made = expected;
  }
  *factory = made;
  return S_OK;
}

HRESULT CKxBaseField::get_AuditRecordFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return KeptAuditFactory(auditRecordFactory_, true, factory, link);
}

HRESULT CKxBaseField::get_AuditPropertyFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return KeptAuditFactory(auditPropertyFactory_, false, factory, link);
}
