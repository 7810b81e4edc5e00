// The simple-key kind: its post record and its post through the generic field-record call.
#include "framework/kx_base_simple_key_field.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

// An entity class that must send key fields for a new entity overrides this; the default sends
// none.
HRESULT CKxBaseSimpleKeyField::BuildKeyRecord(CKeyRecord& key) {
  key.clear();
  return S_OK;
}

HRESULT CKxBaseSimpleKeyField::BuildOwnerKeyRecord(COwnerKeyRecord& ownerKey) {
  ownerKey.clear();
  return S_OK;
}

// Extends the given record with the table name and, for a new entity, with the key and owner
// values, then passes it to the base step. The record is replaced only after these additions have
// succeeded.
HRESULT CKxBaseSimpleKeyField::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    CFRec out;
    out.Open(record);
    // An empty record is a valid start and is not read, as there is nothing to parse.
    if (!record.IsEmpty() && out.ReadRecord() < 0)
      return Global::MakeError(E_INVALIDARG, u"The post record is not a field record.", Type().clsid_, GUID_NULL);
    out.AddItem(u"TABLE_NAME", TableName());
    if (IsVirtual()) {
      CKeyRecord key;
      HRESULT hr = BuildKeyRecord(key);
      if (FAILED(hr)) return hr;
      COwnerKeyRecord ownerKey;
      hr = BuildOwnerKeyRecord(ownerKey);
      if (FAILED(hr)) return hr;
      std::vector<CBstr> sent;
      for (const CBstr& name : key) {
        CBstr value;
        Fields().CurrentValue(name, value);
        out.AddItem(name, value);
        sent.push_back(name);
      }
      for (const auto& [field, itemName] : ownerKey) {
        CBstr value;
        Fields().CurrentValue(field, value);
        out.AddItem(itemName, value);
        // The field's own name is kept here, not the item name, because the modified marks below
        // belong to fields.
        sent.push_back(field);
      }
      // The marks are cleared before the base step runs, so that it no longer finds these fields
      // modified.
      for (const CBstr& name : sent) {
        hr = ClearFieldModified(name);
        if (FAILED(hr)) return hr;
      }
    }
    record = out.GetRecordString();
    return CKxBaseField::_BeforePost_(record, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseSimpleKeyField::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    CComBSTR answer;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"PostSimpleKeyEntity"), CComBSTR(record.GetString()),
                                              &answer);
    // Reached only when the call did not throw; otherwise reply keeps its earlier content.
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
