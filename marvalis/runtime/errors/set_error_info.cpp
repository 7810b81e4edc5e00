/*
 * Publishes an error text as the calling thread's COM error object and writes one log record for
 * it. SetErrorInfoFromCLSID and SetErrorInfoFromMethod only work out the source string, then hand
 * over to SetKxErrorInfo, which builds, publishes and logs. TakeErrorDescription is the reading
 * side; GetErrorInfo clears the thread's slot, so reading twice yields the text once.
 */
#include "runtime/errors/set_error_info.h"

#include "runtime/errors/error_log.h"
#include "runtime/errors/kx_error_info.h"
#include "kx/com/activation.h"
#include "kx/errorinfo.h"
#include "kx/taskmem.h"

namespace {

// A fresh error object holding the text split at the first separator, and the source.
CComObject<CKxErrorInfo>* MakeErrorObject(const CBstr& text, const CBstr& source, REFIID iid) {
  CComObject<CKxErrorInfo>* object = nullptr;
  if (FAILED(KxCreate<CKxErrorInfo>(&object))) return nullptr;
  int at = text.Find(kErrorSeparator, 0);
  if (at < 0) {
    object->description_ = text;
  } else {
    object->description_ = text.Left(at);
    // For "Failed[ERR_SEP]disk full", at is 6, so the description is "Failed" and the details
    // start at 6 + 9 = 15 with "disk full".
    object->details_ = text.Mid(at + kErrorSeparatorLength);
    object->helpContext_ = 0;
    object->helpFile_ = object->details_;
  }
  object->source_ = source;
  object->guid_ = iid;
  return object;
}

}  // namespace

HRESULT SetKxErrorInfo(const CBstr& text, const CBstr& source, HRESULT hr, REFIID iid) {
  CBstr details, description;
  if (CComObject<CKxErrorInfo>* object = MakeErrorObject(text, source, iid)) {
    SetErrorInfo(0, static_cast<IKxErrorInfo*>(object));
    // Both texts are copied out before Release gives up this function's reference.
    details = object->details_;
    description = object->description_;
    object->Release();
  } else {
    // Without an object the error still reaches the log with the text it would have carried.
    int at = text.Find(kErrorSeparator, 0);
    description = at < 0 ? text : text.Left(at);
    if (at >= 0) details = text.Mid(at + kErrorSeparatorLength);
  }
  // The log gets the details when there are some, and the description otherwise, not both.
  WriteErrorLogRecord(source, hr, details.IsEmpty() ? description : details);
  return hr == 0 ? DISP_E_EXCEPTION : hr;
}

HRESULT SetErrorInfoFromCLSID(const WCHAR* text, REFCLSID clsid, HRESULT hr) {
  CBstr source;
  LPOLESTR progid = nullptr;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, &progid)) && progid) source = progid;
  // Runs after a failed lookup too, since CoTaskMemFree accepts null.
  CoTaskMemFree(progid);
  return SetKxErrorInfo(CBstr(text ? text : u""), source, hr);
}

HRESULT SetErrorInfoFromMethod(const WCHAR* text, const WCHAR* class_name, const WCHAR* method_name, HRESULT hr) {
  CBstr source(class_name ? class_name : u"");
  source += u"::";
  source += method_name ? method_name : u"";
  return SetKxErrorInfo(CBstr(text ? text : u""), source, hr);
}

CBstr TakeErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return CBstr();
  BSTR text = nullptr;
  info->GetDescription(&text);
  info->Release();
  return CBstr(text, false);
}
