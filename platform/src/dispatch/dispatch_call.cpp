// Client side of late binding: resolve a name, call, turn failures into _com_error.
#include "kx/dispatch/dispatch_call.h"

#include <vector>

#include "kx/comerror.h"
#include "kx/errorinfo.h"

namespace {

// Error information for _com_error from what the callee reported in EXCEPINFO.
IErrorInfo* ErrorInfoFrom(const EXCEPINFO& info) {
  ICreateErrorInfo* create = nullptr;
  if (FAILED(CreateErrorInfo(&create))) return nullptr;
  if (info.bstrDescription) create->SetDescription(info.bstrDescription);
  if (info.bstrSource) create->SetSource(info.bstrSource);
  if (info.bstrHelpFile) create->SetHelpFile(info.bstrHelpFile);
  create->SetHelpContext(info.dwHelpContext);
  IErrorInfo* error = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error));
  // Drops the creation reference, leaving the one obtained by QueryInterface for the caller.
  create->Release();
  return error;
}

// The pointers are not reset, so this may run only once for each filled EXCEPINFO.
void FreeExcepInfo(EXCEPINFO& info) {
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
}

}  // namespace

_variant_t KxDispatchCall(IDispatch* object, LPCOLESTR name, WORD flags, std::initializer_list<_variant_t> args) {
  if (object == nullptr || name == nullptr) _com_issue_error(E_POINTER);
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID dispid = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid);
  if (FAILED(hr)) _com_issue_error(hr);

  // The arguments are borrowed: DISPPARAMS holds shallow copies in reverse order.
  std::vector<VARIANT> reversed(args.size());
  size_t i = args.size();
  // For arguments a, b, c the index falls from 3, putting a at 2, b at 1 and c at 0. Plain
  // VARIANTs have no destructor, so the vector never frees what args still owns.
  for (const _variant_t& arg : args) reversed[--i] = static_cast<const VARIANT&>(arg);
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // A property put must name its new value. That is the last argument given, which the reversal
  // has placed at index 0, where the first named argument belongs.
  if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0 && !reversed.empty()) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }

  _variant_t result;
  EXCEPINFO info = {};
  UINT argErr = 0;
  hr = object->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result.GetVARIANT(), &info, &argErr);
  if (hr == DISP_E_EXCEPTION) {
    // A callee may postpone filling the strings and the code, so this has to run before either is
    // read.
    if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
    // An scode that is not a failure, such as 0, would make a misleading error, so
    // DISP_E_EXCEPTION stands in.
    HRESULT code = FAILED(info.scode) ? info.scode : DISP_E_EXCEPTION;
    IErrorInfo* error = ErrorInfoFrom(info);
    // The strings are the caller's to free, and the throw below skips the later call. The error
    // object has its own copies by now.
    FreeExcepInfo(info);
    throw _com_error(code, error);
  }
  // The structure started zeroed, so this does nothing unless the callee filled in strings without
  // reporting an exception.
  FreeExcepInfo(info);
  if (FAILED(hr)) _com_issue_error(hr);
  return result;
}
