/*
 * Builds the two records a mail needs: AttachmentRecord turns the caller's VARIANT into a record
 * text, and AddMailItems puts that text into the request beside the mail fields. Failures are
 * raised as C++ exceptions, not returned, so a caller must be ready to catch them.
 */
#include "connection/mail_records.h"

#include "KxAPIOLELib_fwd.h"
#include "kx/comerror.h"
#include "runtime_errors.h"
#include "kx/safearray.h"
#include "kx/variant.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/records/cfrec.h"

namespace MailRecords {
namespace {

constexpr UINT kWrongElementCountText = 228;

void RaiseIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw _com_error(hr);
}

// The array of VARIANTs the value holds, or null for any other value.
SAFEARRAY* VariantArrayOf(const VARIANT& value) {
  // Only these two exact types are accepted, so an array of BSTRs counts as no array. The result
  // still belongs to the caller's value and must not be destroyed.
  if (value.vt == (VT_ARRAY | VT_VARIANT)) return value.parray;
  if (value.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT)) {
    if (!value.pparray) throw _com_error(E_POINTER);
    return *value.pparray;
  }
  return nullptr;
}

}  // namespace

CBstr AttachmentRecord(const VARIANT& attachments) {
  const VARIANT* value = &attachments;
  if (value->vt == (VT_BYREF | VT_VARIANT)) {
    if (!value->pvarVal) throw _com_error(E_POINTER);
    value = value->pvarVal;
  }
  CFRec record;
  SAFEARRAY* array = VariantArrayOf(*value);
  if (!array) return record.GetRecordString();
  LONG lower = 0;
  LONG upper = -1;
  RaiseIfFailed(SafeArrayGetLBound(array, 1, &lower));
  RaiseIfFailed(SafeArrayGetUBound(array, 1, &upper));
  // An array without elements, such as bounds 0 and -1, is an error, whereas a value that is no
  // array gives an empty record.
  if (upper < lower)
    throw CGenException(KxOLE_INVALID_PARAM_NUM, CBstrFromResourceId(kWrongElementCountText).GetString());
  for (LONG index = lower; index <= upper; ++index) {
    VARIANT element;
    VariantInit(&element);
    RaiseIfFailed(SafeArrayGetElement(array, &index, &element));
    VARIANT text;
    VariantInit(&text);
    const HRESULT hr = VariantChangeType(&text, &element, 0, VT_BSTR);
    // The element is a copy owned here, so it is cleared before the conversion result is checked;
    // otherwise a failed conversion would leak it.
    VariantClear(&element);
    RaiseIfFailed(hr);
    // Names follow the array's own bounds: 1 to 2 gives "1" and "2", not "0" and "1".
    record.AddItem(CBstr(static_cast<int>(index)).GetString(), text.bstrVal ? text.bstrVal : u"");
    VariantClear(&text);
  }
  return record.GetRecordString();
}

void AddMailItems(CFRec& request, const MailFields& fields, const CBstr& attachmentRecord) {
  request.AddItem(u"TO", fields.sendTo);
  request.AddItem(u"CC", fields.ccTo);
  request.AddItem(u"FROM", fields.sendFrom);
  request.AddItem(u"SUBJECT", fields.subject);
  request.AddItem(u"MESSAGE", fields.message);
  request.AddItem(u"ATTACHMENT", attachmentRecord.GetString());
  request.AddItem(u"ASYNC_MAIL_ENABLED", fields.asyncMail ? u"Y" : u"N");
  // Present only when the bit is set, unlike the item above, which is written as "Y" or "N" either
  // way.
  if (fields.option & KxMAIL_SEND_TO_OWNER_ON_ASYNC_FAIL) request.AddItem(u"SEND_TO_OWNER_ON_ASYNC_FAIL", u"Y");
}

}  // namespace MailRecords
