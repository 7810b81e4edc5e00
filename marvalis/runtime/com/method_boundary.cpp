// The object model's method boundary and its exception translator (see method_boundary.h).
#include "runtime/com/method_boundary.h"

#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "kx/codepage.h"
#include "kx/comerror.h"
#include "kx/lasterror.h"
#include "KxAPIOLELib_fwd.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/set_error_info.h"

using NAuxiliary::CServerException;
using NAuxiliary::exception_t;

namespace {

thread_local KxMethodFrame* t_current = nullptr;

constexpr WCHAR kOutOfMemory[] = u"Out of memory.";

// What the log record keeps of a message: its details when it has any, else the message.
CBstr LoggedText(const CBstr& message) {
  const int at = message.Find(kErrorSeparator, 0);
  return at < 0 ? message : message.Mid(at + kErrorSeparatorLength);
}

// The object model's error information with the given source and interface, and the error in
// the frame's log record.
HRESULT Publish(KxMethodFrame* frame, const CBstr& message, LPCOLESTR source, REFIID iid, HRESULT hr) {
  const HRESULT result = SetKxErrorInfo(message, CBstr(source ? source : u""), hr, iid);
  if (frame) frame->Record().AddError(result, LoggedText(message));
  return result;
}

// "Class::Method:text" of a support-library exception; without a source just the text.
CBstr DescriptionOf(const CServerException& error) {
  WCHAR buffer[CServerException::kSourceSize + CServerException::kMessageSize + 2];
  error.FormatDescription(buffer, static_cast<int>(sizeof(buffer) / sizeof(buffer[0])));
  return CBstr(error.Source()[0] ? buffer : buffer + 1);
}

CBstr ComErrorDescription(const _com_error& error) {
  try {
    _bstr_t text = error.Description();
    return CBstr(static_cast<const WCHAR*>(text) ? static_cast<const WCHAR*>(text) : u"");
  } catch (...) {
    return CBstr(u"");  // an unreadable description counts as none
  }
}

// The class rule. Without a frame only the object model's own exceptions are known (S_FALSE
// leaves the others to the platform's default rule).
HRESULT ClassRule(const std::exception_ptr& error, KxMethodFrame* frame, REFIID iid, LPCOLESTR source) {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const CGenException& e) {
      return Publish(frame, e.Message(), source, iid, Global::KxCodeToHResult(e.Code()));
    } catch (const CServerException& e) {
      CServerException settled(e);
      if (settled.Code() == 0) settled.SetCode(E_FAIL);  // thrown, so a failure
      const HRESULT hr = settled.SettleCode();
      return Publish(frame, DescriptionOf(settled), source, iid, hr);
    } catch (const exception_t& e) {
      CServerException holder(frame ? frame->Method() : "", GUID_NULL, iid, 0, nullptr);
      holder = e;
      const HRESULT hr = holder.SettleCode();
      return Publish(frame, DescriptionOf(holder), source, iid, hr);
    } catch (const _com_error& e) {
      if (!frame) return S_FALSE;
      HRESULT hr = e.Error();
      if (hr > 0) hr = E_FAIL;
      return Publish(frame, ComErrorDescription(e), source, iid, hr);
    } catch (const std::bad_alloc&) {
      if (!frame) return S_FALSE;
      return Publish(frame, CBstr(kOutOfMemory), source, iid, E_OUTOFMEMORY);
    } catch (const std::exception& e) {
      if (!frame) return S_FALSE;
      CBstr message = Global::KxErrorText(KxOLE_UNEXPECTED);
      message += kErrorSeparator;
      message += KxFromUtf8(e.what()).c_str();
      return Publish(frame, message, source, iid, Global::KxCodeToHResult(KxOLE_UNEXPECTED));
    } catch (...) {
      if (!frame) return S_FALSE;
      return Publish(frame, Global::KxErrorText(KxOLE_UNEXPECTED), source, iid,
                     Global::KxCodeToHResult(KxOLE_UNEXPECTED));
    }
  } catch (...) {
    // Publishing failed (memory); inside a frame the failure is still reported.
    return frame ? E_OUTOFMEMORY : S_FALSE;
  }
}

// The holder protocol of the support library's methods.
HRESULT ServerExceptionRule(const std::exception_ptr& error, KxMethodFrame& frame) {
  try {
    CServerException holder(frame.Method(), NAuxiliary::CLSID_ProjectRepositorySource, frame.Interface(), 0,
                            nullptr);
    try {
      std::rethrow_exception(error);
    } catch (const CServerException& e) {
      holder = e;
    } catch (const _com_error& e) {
      holder = e;
    } catch (const exception_t& e) {
      holder = e;
    } catch (...) {
      holder.SetCode(E_UNEXPECTED);
    }
    const HRESULT hr = holder.SetErrorInfo();
    if (FAILED(hr)) frame.Record().AddError(hr, DescriptionOf(holder));
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;  // the message could not be copied into the holder
  }
}

// The helper routines' rule.
HRESULT HelperRule(const std::exception_ptr& error) {
  try {
    try {
      std::rethrow_exception(error);
    } catch (const _com_error& e) {
      return Global::MakeKxError(e, GUID_NULL, GUID_NULL);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return Global::MakeKxError(KxOLE_UNEXPECTED, GUID_NULL, GUID_NULL);
    }
  } catch (...) {
    return E_UNEXPECTED;  // publishing the error failed in turn
  }
}

HRESULT TranslateObjectModelException(const std::exception_ptr& error, REFIID iid, LPCOLESTR source) {
  KxMethodFrame* frame = KxMethodFrame::Current();
  if (frame && !frame->Translating()) frame = nullptr;  // a boundary inside the body, not the frame's
  if (!frame) return ClassRule(error, nullptr, iid, source);
  switch (frame->Rule()) {
    case KxMethodRule::kServerException:
      return ServerExceptionRule(error, *frame);
    case KxMethodRule::kHelper:
      return HelperRule(error);
    case KxMethodRule::kClass:
      break;
  }
  return ClassRule(error, frame, iid, source);
}

}  // namespace

KxMethodFrame::KxMethodFrame(KxMethodRule rule, const void* object, const char* method, const char16_t* source,
                             REFIID iid)
    : rule_(rule),
      method_(method),
      source_(source),
      iid_(iid),
      sets_interface_(rule != KxMethodRule::kHelper),
      saved_interface_(NAuxiliary::g_currentInterfaceId),
      record_(method ? method : "", true, true, true, object,
              method && rule != KxMethodRule::kHelper ? g_pLogMQ : nullptr),
      outer_(t_current) {
  if (sets_interface_) {
    NAuxiliary::g_currentInterfaceId = iid;
    SetLastError(0);
  }
  t_current = this;
}

KxMethodFrame::~KxMethodFrame() {
  t_current = outer_;
  if (sets_interface_) NAuxiliary::g_currentInterfaceId = saved_interface_;
}

KxMethodFrame* KxMethodFrame::Current() noexcept { return t_current; }

HRESULT KxMethodFrame::Fail() noexcept {
  try {
    KxRegisterObjectModelTranslator();
  } catch (...) {
    // Not registered: the platform's default rule answers below.
  }
  translating_ = true;
  const HRESULT hr = KxHResultFromCurrentException(iid_, Source());
  translating_ = false;
  return hr;
}

void KxRegisterObjectModelTranslator() {
  static std::once_flag once;
  std::call_once(once, [] { KxRegisterExceptionTranslator(&TranslateObjectModelException); });
}

HRESULT KxMethodError(HRESULT hr, const WCHAR* text) noexcept {
  KxMethodFrame* frame = KxMethodFrame::Current();
  try {
    const CBstr message(text ? text : u"");
    if (frame && frame->Rule() == KxMethodRule::kClass)
      return Publish(frame, message, frame->Source(), frame->Interface(), hr);
    return SetKxErrorInfo(message, CBstr(u""), hr);
  } catch (...) {
    return hr == 0 ? DISP_E_EXCEPTION : hr;
  }
}
