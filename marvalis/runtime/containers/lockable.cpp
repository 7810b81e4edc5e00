/*
 * Gives the object-model classes their default error builders, a delayed-error store and a debug
 * dump. The builders forward to the shared error functions, and since they are virtual,
 * ErrorFromCurrentException answers through a derived class's overrides. The delayed error is a
 * flag, a code and a text that are set and cleared together.
 */
#include "runtime/containers/lockable.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "KxAPIOLELib_fwd.h"
#include "kx/codepage.h"
#include "kx/debugout.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/set_error_info.h"

namespace {

// The readable name of a run-time type: the demangled name, or the raw one when it cannot be had.
std::u16string RunTimeClassName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  // The demangled buffer comes from malloc, hence std::free as its deleter; the text is copied
  // before the buffer goes.
  return KxFromUtf8(status == 0 && demangled ? demangled.get() : type.name());
}

}  // namespace

CBase::CBase() = default;

CBase::~CBase() = default;

LONG CBase::OnNotify(CNotifyPayload&, CRemApiLinkXPtr*) { return 0; }

HRESULT CBase::MakeError(LONG code, const CBstr& text, REFGUID source, REFIID iid) {
  return Global::MakeError(static_cast<HRESULT>(code), text.GetString(), source, iid);
}

HRESULT CBase::MakeKxErrorCode(LONG code) { return Global::MakeKxError(code, GUID_NULL, GUID_NULL); }

HRESULT CBase::MakeKxErrorFromComError(const _com_error& error) {
  return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
}

HRESULT CBase::MakeKxErrorId(LONG code, UINT stringId) {
  return Global::MakeKxError(code, stringId, GUID_NULL, GUID_NULL);
}

HRESULT CBase::MakeKxErrorText(LONG code, const CBstr& text) {
  return SetErrorInfoFromCLSID(text.GetString(), GUID_NULL, Global::KxCodeToHResult(code));
}

HRESULT CBase::ErrorFromCurrentException() {
  try {
    // Rethrows the exception being handled so that the handlers below can sort it by type. Outside
    // a catch block there is nothing to rethrow and the process would terminate.
    throw;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  } catch (const CGenException& error) {
    return MakeKxErrorText(error.Code(), error.Message());
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

HRESULT CBase::MakeFormatKxErrorId(LONG code, UINT stringId, const CBstr& insert1, const CBstr& insert2) {
  return Global::MakeFormatKxError(code, stringId, insert1.GetString(), insert2.GetString());
}

HRESULT CBase::MakeFormatKxErrorText(LONG code, const CBstr& format, const CBstr& insert1, const CBstr& insert2) {
  return Global::MakeFormatKxError(code, format.GetString(), insert1.GetString(), insert2.GetString());
}

void CBase::DebugDump() {
  if (!KxDebugOutputWanted()) return;
  // typeid on the dereferenced object gives the most derived class, so subclasses get their own
  // name without overriding this.
  const std::u16string text = u"<CBase><![CDATA[" + RunTimeClassName(typeid(*this)) + u"]]></CBase>\r\n";
  OutputDebugStringW(text.c_str());
}

void CBase::SetDelayedError(LONG code, const CBstr& text) {
  delayedError_ = 1;
  delayedErrorCode_ = code;
  delayedErrorText_ = text;
}

void CBase::ClearDelayedError() {
  delayedError_ = 0;
  delayedErrorCode_ = 0;
  delayedErrorText_ = CBstr();
}

// The two strings go first, then the CBase part, as member and base destruction order gives.
CLockable::~CLockable() = default;
