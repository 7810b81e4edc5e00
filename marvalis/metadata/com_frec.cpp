/*
 * Puts a COM face on one record: a call takes the object lock, runs a single operation on record_
 * and converts the result to an automation type. The bodies run as lambdas inside KxMethod under
 * the method's name. Open, the reads and the item members all work on the same record_, so call
 * order matters. The lock covers one call only: a client that reads a record and then fetches its
 * values must keep other threads from reading in between.
 */
#include "metadata/com_frec.h"

#include "KxAPIOLELib_fwd.h"
#include "kx/bstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"

namespace {

constexpr UINT kCorruptedRecordString = 350;

// A new BSTR of the text into a checked out pointer.
HRESULT TextOut(const WCHAR* text, BSTR* out) {
  *out = SysAllocString(text ? text : u"");
  // Null text was turned into an empty string above, so a null result here means the allocation
  // failed.
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CComFrec::Open(BSTR NewData) {
  return KxMethod(this, "Open", [&]() -> HRESULT {
    ObjectLock lock(this);
    record_.Open(NewData);
    return S_OK;
  });
}

HRESULT CComFrec::WriteRecord() {
  return KxMethod(this, "WriteRecord", [&]() -> HRESULT {
    ObjectLock lock(this);
    record_.WriteRecord();
    return S_OK;
  });
}

HRESULT CComFrec::get_ReadRecord(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_ReadRecord", [&]() -> HRESULT {
    // Tested before the read, so a call with a null pointer does not use up a record.
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    // The result has three cases: 1 gives VARIANT_TRUE, 0 gives VARIANT_FALSE, and a negative
    // value such as -1 takes the error path and leaves *pVal unwritten.
    const int read = record_.ReadRecord();
    if (read < 0) {
      return KxMethodError(Global::KxCodeToHResult(KxOLE_DATA_CORRUPTION),
                           CBstrFromResourceId(kCorruptedRecordString).GetString());
    }
    *pVal = read == 1 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CComFrec::get_RecordString(BSTR* pVal) {
  return KxMethod(this, "get_RecordString", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    return TextOut(record_.GetRecordString().GetString(), pVal);
  });
}

HRESULT CComFrec::get_Buffer(BSTR* pVal) {
  return KxMethod(this, "get_Buffer", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    // TextOut copies the text before the lock is let go, so another thread's call cannot change
    // the record during the copy.
    return TextOut(record_.Buffer(), pVal);
  });
}

HRESULT CComFrec::get_Value(BSTR AtributeName, BSTR* pVal) {
  return KxMethod(this, "get_Value", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    // If the record answers null, the caller still gets an empty string; get_IsAttribute is the
    // member to ask whether the attribute exists.
    return TextOut(record_.GetValue(AtributeName), pVal);
  });
}

HRESULT CComFrec::put_Value(BSTR AtributeName, BSTR pVal) {
  return KxMethod(this, "put_Value", [&]() -> HRESULT {
    ObjectLock lock(this);
    record_.SetValue(AtributeName, pVal);
    return S_OK;
  });
}

HRESULT CComFrec::AddItem(BSTR AttrName, BSTR Value) {
  return KxMethod(this, "AddItem", [&]() -> HRESULT {
    ObjectLock lock(this);
    record_.AddItem(AttrName, Value);
    return S_OK;
  });
}

HRESULT CComFrec::get_ValuePos(LONG Pos, BSTR* pVal) {
  return KxMethod(this, "get_ValuePos", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    // Pos reaches the record as given; this layer neither shifts nor range-checks it.
    return TextOut(record_.GetValuePos(Pos), pVal);
  });
}

HRESULT CComFrec::put_ValuePos(LONG Pos, BSTR pVal) {
  return KxMethod(this, "put_ValuePos", [&]() -> HRESULT {
    ObjectLock lock(this);
    record_.SetValuePos(Pos, pVal);
    return S_OK;
  });
}

// The answer is mapped to VARIANT_TRUE (-1) or VARIANT_FALSE (0), because a client comparing with
// VARIANT_TRUE would not match a plain 1.
HRESULT CComFrec::get_IsAttribute(BSTR AttributeName, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsAttribute", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = record_.IsAttribute(AttributeName) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CComFrec::get_NumberOfAttributes(LONG* pVal) {
  return KxMethod(this, "get_NumberOfAttributes", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = record_.GetNumberOfAttributes();
    return S_OK;
  });
}

HRESULT CComFrec::get_AttributeName(LONG Position, BSTR* pVal) {
  return KxMethod(this, "get_AttributeName", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    return TextOut(record_.GetAttributeName(Position), pVal);
  });
}

HRESULT CComFrec::put_AttributeName(LONG Position, BSTR pVal) {
  return KxMethod(this, "put_AttributeName", [&]() -> HRESULT {
    ObjectLock lock(this);
    record_.SetAttributeName(Position, pVal);
    return S_OK;
  });
}

HRESULT CComFrec::get_AttributePosition(BSTR AttributeName, LONG* pVal) {
  return KxMethod(this, "get_AttributePosition", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = record_.GetAttributePosition(AttributeName);
    return S_OK;
  });
}

HRESULT CComFrec::RemoveItem(BSTR AttributeName) {
  return KxMethod(this, "RemoveItem", [&]() -> HRESULT {
    ObjectLock lock(this);
    record_.RemoveItem(AttributeName);
    return S_OK;
  });
}

HRESULT CComFrec::RemoveItemPos(LONG ItemPos) {
  return KxMethod(this, "RemoveItemPos", [&]() -> HRESULT {
    ObjectLock lock(this);
    record_.RemoveItemPos(ItemPos);
    return S_OK;
  });
}

HRESULT CComFrec::ClearItemList() {
  return KxMethod(this, "ClearItemList", [&]() -> HRESULT {
    ObjectLock lock(this);
    record_.ClearItemList();
    return S_OK;
  });
}
