// TQuillonComObject: initialisation for a server, login, log-out, release and keep-connection.
#include <exception>

#include "http/adv_win_http.h"
#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/hresult.h"
#include "support/logger.h"
#include "support/registry_settings.h"
#include "transport/com_values.h"
#include "transport/cookie_store.h"
#include "transport/error_conversion.h"
#include "transport/http_thr.h"
#include "transport/quillon_com_object.h"
#include "transport/session_computer_name.h"
#include "transport/session_servlet_url.h"
#include "transport/session_settings.h"
#include "transport/statistics_log.h"

namespace {

constexpr char16_t kPingEnableName[] = u"PING_ENABLE";

}  // namespace

// --- Initialisation for a server -----------------------------------------------------------

void TQuillonComObject::PrepareServerUrl(std::u16string_view param) {
  // The recorder parses the record first, so a text that cannot be read raises before the base
  // URL, the cookie store or the client changes.
  recorder_.ReadUnitTestMode(param);
  baseUrl_ = GetServletUrl(param, GetLegacyDllPath(), GetServletPath());
  cookieStore_->SetActiveUrl(CookieBaseUrl(baseUrl_));
  cookieStore_->RefreshCookie();
  // Needs baseUrl_ to be set already, because InitClient passes it to the settings loader and to
  // the cookie store.
  InitClient();
  keepConnection_ = false;
  // The object's flag and the one inside a running ping thread are separate, so both are cleared;
  // without a thread this call does nothing.
  SetPingKeepConnection(false);
}

void TQuillonComObject::InitClient() {
  if (!executionModeApplied_) ApplyExecutionMode(executionMode_);
  LoadClientSettings(properties_, basicAuth_, baseUrl_);
  cookieStore_->SetActiveUrl(baseUrl_);
  cookieStore_->RefreshCookie();
  // Each initialisation ends with a new client; one left from an earlier initialisation is
  // released by this assignment.
  http_ = std::make_unique<TAdvWinHttp>();
}

// Prepares URL and client, then posts a probe and takes its answer through waiting, the thread
// check and the answer check. Failures are sorted by type at the end: an OLE system error is
// logged and raised again as EOleException with the same message and code, lack of memory passes
// unchanged, and anything else clears the session ids before it is reported.
HRESULT TQuillonComObject::KxapiInit(BSTR param) {
  return Boundary([&] {
    CheckAuthorized();
    const std::u16string function = u"KxapiInit";
    try {
      PrepareServerUrl(BstrText(param));
      const TRequestMetadata metadata = BuildRequestMetadata(function, kCallAcceptCompressed, kDefaultTimeoutName);
      // Holds a failure of the exchange until the request thread is freed and DoFuncSuccess has
      // run, since both steps are wanted on success and on failure.
      std::exception_ptr failure;
      try {
        // A GET of the base URL without a body: any answer means the server is there.
        PostData(baseUrl_, std::u16string(), nullptr, kProbeFlagsWord, metadata);
        const std::u16string answer = WaitForRequest(function, true);
        CheckRequestThread(true);
        CheckAnswer(answer, function);
        DoOnProgress(function, 100, nullptr, 100);
      } catch (...) {
        failure = std::current_exception();
      }
      FreeRequestThread();
      DoFuncSuccess(nullptr);
      if (failure) std::rethrow_exception(failure);
    } catch (const EOleSysError& error) {
      LogException(function + u" failed:", error);
      throw EOleException(error.Message(), error.ErrorCode());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // Not an OLE error: the session values go, and the caller learns of the failure.
      ResetSessionIds();
      DoFuncFinished(0, nullptr);
      RaiseCallFailure(function, std::current_exception());
    }
    return S_OK;
  });
}

// Prepares the object as KxapiInit does, but makes the GetServerSettings call instead of a probe
// and returns its text. The output is null from the start and assigned after the call has
// succeeded, so a failure leaves it null.
HRESULT TQuillonComObject::KxapiInitEx(BSTR param, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Boundary([&] {
    CheckAuthorized();
    const std::u16string param_text = BstrText(param);
    try {
      PrepareServerUrl(param_text);
      *Response = NewBstr(CallFRec(u"GetServerSettings", param_text, kCallFlagsUnchecked));
    } catch (const EPlainCallFailure&) {
      // This failure goes on to the caller in its own type, yet the session ids are cleared as in
      // the catch-all handler, which has to stay last.
      ResetSessionIds();
      throw;
    } catch (const EOleSysError& error) {
      LogException(u"GetServerSettings failed:", error);
      throw EOleException(error.Message(), error.ErrorCode());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      ResetSessionIds();
      RaiseCallFailure(u"GetServerSettings", std::current_exception());
    }
    return S_OK;
  });
}

// --- Login and log-out -----------------------------------------------------------------------

HRESULT TQuillonComObject::Login(BSTR Request, BSTR* Response) {
  if (!Response) return E_POINTER;
  *Response = nullptr;
  return Boundary([&] {
    CheckAuthorized();
    const std::u16string function = u"Login";
    KxSectionLock hold(callLock_);
    // Declared after the lock and therefore destroyed before it: the end line is written on return
    // and on an exception alike, while callLock_ is still held.
    struct ExitLine {
      ~ExitLine() { LogEnded(u"Login"); }
    } exitLine;
    LogStarted(function);
    TRequestMetadata metadata = BuildRequestMetadata(function, kCallAcceptCompressed, kDefaultTimeoutName);
    // Only the login goes to the secure port when the login mode asked for it.
    metadata.UseSecurePort = properties_.UseSecurePort ? 1 : 0;
    notices_.ResetDisconnected();
    DoOnProgress(function, 1, nullptr, 100);
    // Stays zero when the exchange fails before its callback runs; otherwise AdoptLoginSession
    // replaces it with the answer's value.
    pingInterval_ = 0;

    const TKxArg arguments[] = {TKxArg::Wide(BstrText(Request)), TKxArg::Ansi(LoginComputerName())};
    // The order fixes the indexes used in the callback: 0 response text, 1 session id, 2 session
    // text, 3 ping interval, 4 inactivity limit.
    const TKxValueKind outs[] = {TKxValueKind::WideString, TKxValueKind::Integer, TKxValueKind::AnsiString,
                                 TKxValueKind::Int64, TKxValueKind::Int64};
    try {
      Exchange(metadata, arguments, outs, false, nullptr, [&](TKxServerAnswer& result) {
        const std::u16string response = OutText(result.OutValues[0]);
        AdoptLoginSession(metadata, static_cast<int32_t>(OutNumber(result.OutValues[1])), OutText(result.OutValues[2]),
                          OutNumber(result.OutValues[3]), OutNumber(result.OutValues[4]), false);
        *Response = NewBstr(response);
      });
    } catch (...) {
      // The response may already be filled when a later step throws, and the caller must not get a
      // string together with a failure, so it is freed here.
      if (*Response) {
        SysFreeString(*Response);
        *Response = nullptr;
      }
      RaiseCallFailure(function, std::current_exception());
    }
    return S_OK;
  });
}

// Makes a login answer the current session: first the ids, then the timing values, then a ping
// thread in place of the old one. The timing values have to be stored before StartPingThread,
// which reads them from the fields and not from the metadata.
void TQuillonComObject::AdoptLoginSession(const TRequestMetadata& metadata, int32_t sessionId,
                                          const std::u16string& sessionText, int64_t pingInterval,
                                          int64_t inactivityLimit, bool keepConnection) {
  TRequestMetadata pingMetadata = metadata;
  {
    // Id and text change together under the lock, which is released before FreePingThread waits
    // for the old thread to end.
    std::lock_guard session(sessionLock_);
    session_.loginSessionId = sessionId;
    session_.sessionText = sessionText;
    pingMetadata.LoginSessionId = sessionId;
    pingMetadata.SessionText = sessionText;
  }
  pingInterval_ = pingInterval;
  onlyPingTimeout_ = inactivityLimit;
  // Only the login itself may go to the secure port; the keep-alive pings do not.
  pingMetadata.UseSecurePort = 0;
  // The pings of the previous session stop even when the setting below prevents new ones.
  FreePingThread();
  // The comparison is exact: an absent setting counts as Y, but a lower-case "y" starts no pings.
  if (ReadKxRegistryString(kWebSection, kPingEnableName, u"Y") == u"Y") {
    StartPingThread(pingMetadata);
    // A new thread does not know the object's keep-connection flag, so a caller that wants it
    // carried over passes true; Login passes false.
    if (keepConnection) SetPingKeepConnection(keepConnection_.load());
  }
}

HRESULT TQuillonComObject::Logout() {
  return Boundary([&] {
    // Carries a failure of the server call past the local clean-up, so that the caller still
    // learns of it.
    std::exception_ptr failure;
    try {
      CallTyped(u"Logout", {}, kCallFlagsChecked);
    } catch (...) {
      failure = std::current_exception();
    }
    // The session ends locally whatever the server said. The statistics cover the instance's
    // whole life: KxapiRelease writes them, once.
    ResetSessionIds();
    FreePingThread();
    if (failure) std::rethrow_exception(failure);
    return S_OK;
  });
}

// Logs what goes wrong in either block and still returns S_OK. A failure in the first block skips
// the rest of that block, the statistics included, but the client is released in a block of its
// own and so is not affected.
HRESULT TQuillonComObject::KxapiRelease() {
  const std::u16string name = std::u16string(ClassName()) + u".KxapiRelease";
  LogStarted(u"KxapiRelease");
  try {
    FreePingThread();
    DoFuncSuccess(nullptr);
    keepConnection_ = false;
    ResetSessionIds();
    WriteStatisticsLog(statistics_);
  } catch (const std::exception& error) {
    LogException(name + u" failed - ", error);
  } catch (...) {
    LogError(name + u" failed - ");
  }
  try {
    http_.reset();
  } catch (const std::exception& error) {
    LogException(name + u" failed - ", error);
  } catch (...) {
    LogError(name + u" failed - ");
  }
  LogEnded(u"KxapiRelease");
  return S_OK;
}

// Switches keep-connection on or off according to whether the request holds text; Response is
// optional and, when given, stays null.
HRESULT TQuillonComObject::PingToServer(BSTR Request, BSTR* Response) {
  if (Response) *Response = nullptr;
  return Boundary([&] {
    KxSectionLock hold(callLock_);
    struct ExitLine {
      ~ExitLine() { LogEnded(u"PingToServer"); }
    } exitLine;
    LogStarted(u"PingToServer");
    DoOnProgress(u"PingToServer", 1, nullptr, 100);
    // Any text turns it on, even "0"; an empty one turns it off.
    const bool on = !KxToUtf8(BstrText(Request)).empty();
    SetPingKeepConnection(on);
    keepConnection_ = on;
    return S_OK;
  });
}
