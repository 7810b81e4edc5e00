/*
 * Implements the one getter and one setter that all the text properties of a client's audit event
 * share, each call passing its log name and its text.
 */
#include "defects/audit/audit_record_data.h"

#include "runtime/com/method_boundary.h"
#include "runtime/strings/bstr_text.h"

HRESULT CAuditRecordData::Get(const char* log, const CBstr& text, BSTR* value) {
  return KxMethod(this, log, [&]() -> HRESULT {
    if (!value) return E_POINTER;
    ObjectLock lock(this);
    *value = text.AllocSysString();
    return S_OK;
  });
}

HRESULT CAuditRecordData::Put(const char* log, CBstr& text, BSTR value) {
  return KxMethod(this, log, [&]() -> HRESULT {
    // Converted before locking, so the lock covers just the assignment.
    const CBstr given = KxBstrText(value);
    ObjectLock lock(this);
    text = given;
    return S_OK;
  });
}
