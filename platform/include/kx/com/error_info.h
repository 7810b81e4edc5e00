// Error information at the COM boundary.
//
// Inside the libraries errors travel as exceptions; every COM method ends in one catch-all:
//
//   HRESULT CThing::DoIt() {
//     return KxComBoundary(IID_IThing, u"Vendor.Thing", [&] { ...; return S_OK; });
//   }
//
// or, for a failure found without an exception,
//   return KxErrorAtBoundary(E_INVALIDARG, u"The name is empty.", u"Vendor.Thing", IID_IThing);
//
// ISupportErrorInfo answers S_OK for the interfaces whose failures carry error information:
//   ISupportErrorInfoImpl<&IID_IThing>          one interface
//   KxSupportErrorInfoFor<IThing, IOther>       a list (Supports() lets a level above add to it)
//   KxSupportErrorInfoAll                       every interface id
#pragma once

#include <exception>

#include "kx/com/com_base.h"
#include "kx/oaidl.h"

// Puts an error object (description, source, interface id) in the thread's slot and returns hr.
// A success hr leaves the slot alone. When the error object cannot be made, hr is still returned.
HRESULT KxErrorAtBoundary(HRESULT hr, LPCOLESTR description, LPCOLESTR source = nullptr, REFIID iid = GUID_NULL);

// Inside a catch block: the HRESULT of the exception being handled, with error information.
//   _com_error               its HRESULT (E_FAIL for a success code), its error object when it
//                            has one, else its message
//   std::bad_alloc           E_OUTOFMEMORY
//   std::exception           E_FAIL with what() (UTF-8) as description
//   anything else            E_UNEXPECTED, "Unexpected exception."
// Exceptions that carry their own HRESULT may register a translator (below) to be asked first.
HRESULT KxHResultFromCurrentException(REFIID iid = GUID_NULL, LPCOLESTR source = nullptr) noexcept;

// A translator sees the exception and answers S_FALSE when it does not know it; otherwise it sets
// the error information itself and returns the failure. Translators are process-wide, asked in
// reverse order of registration.
typedef HRESULT (*KxExceptionTranslator)(const std::exception_ptr& error, REFIID iid, LPCOLESTR source);
void KxRegisterExceptionTranslator(KxExceptionTranslator translator);

// Runs body() (which returns an HRESULT) and turns an escaping exception into an HRESULT with
// error information.
template <class F>
HRESULT KxComBoundary(REFIID iid, LPCOLESTR source, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return KxHResultFromCurrentException(iid, source);
  }
}

template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == *piid ? S_OK : S_FALSE; }
};

template <class... Interfaces>
class KxSupportErrorInfoFor : public ISupportErrorInfo {
 public:
  static bool Supports(REFIID iid) { return ((iid == KxIidOf<Interfaces>()) || ...); }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return Supports(iid) ? S_OK : S_FALSE; }
};

class KxSupportErrorInfoAll : public ISupportErrorInfo {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
};
