// The method boundary of the object model: every COM method of an object-model class is
//
//   HRESULT CKxUtils::get_CurrentTimeStamp(BSTR* stamp) {
//     return KxMethod(this, "get_CurrentTimeStamp", [&]() -> HRESULT { ...; return S_OK; });
//   }
//
// KxMethod opens the method's log record (named as given, the object's address, thread, times and
// ticks; a null name opens none, for construction steps, which are not logged), stores the
// method's interface id as the thread's current one (NAuxiliary::g_currentInterfaceId, restored on
// exit) and clears the thread's last Windows error, then runs the body. The body's result is
// returned as it is and sets no error information. The source of every error is the class's
// ProgID and its interface the class's default interface, both from T::KxDescription (an overload
// takes the interface explicitly). A failure found without an exception is reported with
//   return KxMethodError(E_FAIL, u"The text could not be scrambled.");
// which publishes it like an exception (below) and returns hr.
//
// An exception escaping the body goes through the object model's exception translator (registered
// once per process with KxRegisterExceptionTranslator) and becomes, under the class rule:
//
//   exception            HRESULT                               error information (description)
//   CGenException        (code AND 0xFFFF) OR 0x80040000       its message
//   CServerException     its code, settled as the exception    "Class::Method:text" of the
//                        settles it (the pending Windows       exception (text: its message, else
//                        error wins; 0 counts as E_FAIL)       the system's text for the code)
//   exception_t          E_FAIL settled the same way           "<method>:<its text>"
//   _com_error           its HRESULT unchanged (a success      its description, empty when it
//                        code other than 0 counts as E_FAIL)   carries no error information
//   std::bad_alloc       E_OUTOFMEMORY                         "Out of memory."
//   std::exception       0x80041388 (KxOLE_UNEXPECTED)         "Unknown error", what() as details
//   anything else        0x80041388 (KxOLE_UNEXPECTED)         "Unknown error"
//
// The error information is the object model's own (IKxErrorInfo, published by SetKxErrorInfo:
// "[ERR_SEP]" splits description and details, an HRESULT of 0 comes back as DISP_E_EXCEPTION),
// with the ProgID as source and the method's interface id as GUID; the error is added to the
// method's log record, which therefore closes as an error record ("0x%lx : %s").
//
// Outside these frames (a plain KxComBoundary anywhere in the process) the translator knows only
// the object model's own exceptions (CGenException, CServerException, exception_t) and maps them by
// the class rule with the boundary's source and interface; everything else keeps the platform's
// default rule (kx/com/error_info.h).
//
// KxPartMethod(site, "get_Item", body) is the class rule for a part that many classes share (the
// factory and entity COM parts, the stubs' service parts): its KxMethodSite names the object of the
// log records, its class's ProgID and the interface, so that a part writes no wrapper of its own
// (a part whose interface varies by member names its site in place: KxMethodSite{self, progId, iid}).
//
// Named variants, for the places whose rule differs:
//
//   KxServerExceptionMethod(self, "CProjectRepository::Upload", IID_IProjectRepository, body)
//     The methods whose bodies report failures with the support library's exceptions (file
//     transfer, repository, report templates, rich content). The holder protocol: the error's
//     source is the ProgID of the ProjectRepository class whatever the class, the description is
//     "Class::Method:text" with the method's own name for anything not a CServerException, the
//     GUID is the method's interface id, a foreign exception is E_UNEXPECTED with the system's
//     text, the error object is a plain one (no details), and a code that settles to a non-failure
//     is returned without error information.
//   KxHelperMethod(body)
//     The shared helper routines of namespace Global (requirement coverage, extended storage):
//     no log record and no change of the current interface; a _com_error keeps its HRESULT and
//     description (MakeKxError), std::bad_alloc is E_OUTOFMEMORY without error information, and
//     every other exception, the object model's own included, is KxOLE_UNEXPECTED ("Unknown
//     error"); the source is empty.
//
// The data objects' catch pairs, for a step inside a boundary that reports its failures through
// the data object it works on (an entity's or a factory's data part: MakeKxErrorFromComError and
// MakeKxErrorCode, runtime/containers/lockable.h); no log record, no frame:
//
//   return KxDataPartCall(factory, [&]() -> HRESULT { ...; return S_OK; });
//     A _com_error becomes part.MakeKxErrorFromComError(error), any other exception
//     part.MakeKxErrorCode(5000) (KxOLE_UNEXPECTED).
//   return KxDataPartComCall(factory, [&]() -> HRESULT { ... });
//     A _com_error as above; any other exception goes on to the enclosing boundary.
#pragma once

#include <utility>

#include "kx/com/error_info.h"
#include "kx/comerror.h"
#include "runtime/log/log_record.h"

// Which rule turns an exception of the frame's body into an HRESULT.
enum class KxMethodRule { kClass, kServerException, kHelper };

// One running boundary: the log record, the current interface id, the rule. Frames nest per
// thread; the innermost one is Current().
class KxMethodFrame {
 public:
  // source: the error source (the class's ProgID; null for none). method: the record's name and,
  // for the server-exception rule, the "Class::Method" source of its errors.
  KxMethodFrame(KxMethodRule rule, const void* object, const char* method, const char16_t* source, REFIID iid);
  ~KxMethodFrame();
  KxMethodFrame(const KxMethodFrame&) = delete;
  KxMethodFrame& operator=(const KxMethodFrame&) = delete;

  // Inside a catch block: the HRESULT of the exception being handled, through the translator.
  HRESULT Fail() noexcept;

  static KxMethodFrame* Current() noexcept;

  KxMethodRule Rule() const { return rule_; }
  const char* Method() const { return method_ ? method_ : ""; }
  const char16_t* Source() const { return source_ ? source_ : u""; }
  REFIID Interface() const { return iid_; }
  CLogRecord& Record() { return record_; }
  // True while Fail() asks the translator, so that a boundary nested in the body is not taken
  // for this frame.
  bool Translating() const { return translating_; }

 private:
  KxMethodRule rule_;
  const char* method_;
  const char16_t* source_;
  IID iid_;
  bool sets_interface_;
  IID saved_interface_;
  CLogRecord record_;
  KxMethodFrame* outer_;
  bool translating_ = false;
};

// Registers the object model's translator with the platform; later calls do nothing. The module
// calls it at attach; every frame's failure calls it too.
void KxRegisterObjectModelTranslator();

// Publishes a failure found without an exception, by the class rule of the innermost frame (its
// source, interface and log record; empty source outside any frame), and returns hr
// (DISP_E_EXCEPTION for 0).
HRESULT KxMethodError(HRESULT hr, const WCHAR* text) noexcept;

namespace kx_method_detail {

// The frame could not be made (its log record needs memory).
inline HRESULT FrameFailed() noexcept { return E_OUTOFMEMORY; }

template <class F>
HRESULT Run(KxMethodRule rule, const void* object, const char* method, const char16_t* source, REFIID iid,
            F&& body) noexcept {
  try {
    KxMethodFrame frame(rule, object, method, source, iid);
    try {
      return body();
    } catch (...) {
      return frame.Fail();
    }
  } catch (...) {
    return FrameFailed();
  }
}

}  // namespace kx_method_detail

template <class T, class F>
HRESULT KxMethod(T* self, const char* method, REFIID iid, F&& body) noexcept {
  return kx_method_detail::Run(KxMethodRule::kClass, self, method, T::KxDescription::kProgId, iid,
                               std::forward<F>(body));
}

template <class T, class F>
HRESULT KxMethod(T* self, const char* method, F&& body) noexcept {
  return KxMethod(self, method, T::KxDescription::DefaultInterface(), std::forward<F>(body));
}

// Where the members of a part shared by many classes run: the object its log records name, the
// error source (its class's ProgID; null for none) and the interface of its errors.
struct KxMethodSite {
  const void* object;
  const char16_t* source;
  IID iid;
};

// The class rule for a part shared by many classes, at the part's site.
template <class F>
HRESULT KxPartMethod(const KxMethodSite& site, const char* method, F&& body) noexcept {
  return kx_method_detail::Run(KxMethodRule::kClass, site.object, method, site.source, site.iid,
                               std::forward<F>(body));
}

template <class F>
HRESULT KxServerExceptionMethod(const void* self, const char* source, REFIID iid, F&& body) noexcept {
  return kx_method_detail::Run(KxMethodRule::kServerException, self, source, nullptr, iid, std::forward<F>(body));
}

template <class F>
HRESULT KxHelperMethod(F&& body) noexcept {
  return kx_method_detail::Run(KxMethodRule::kHelper, nullptr, nullptr, nullptr, GUID_NULL, std::forward<F>(body));
}

// The data objects' catch pairs (above). TPart has MakeKxErrorFromComError and MakeKxErrorCode.
template <class TPart, class F>
HRESULT KxDataPartComCall(TPart& part, F&& body) {
  try {
    return body();
  } catch (const _com_error& error) {
    return part.MakeKxErrorFromComError(error);
  }
}

template <class TPart, class F>
HRESULT KxDataPartCall(TPart& part, F&& body) {
  try {
    return KxDataPartComCall(part, std::forward<F>(body));
  } catch (...) {
    return part.MakeKxErrorCode(5000);  // KxOLE_UNEXPECTED
  }
}
