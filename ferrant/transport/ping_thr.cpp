/*
 * Runs a background thread that pings the server at an interval and decides when the session has
 * to end. Execute loops over Ping, which checks the proxy timeout and the inactivity limit, sends
 * the request and reads the answer. Code 0 keeps the loop going; any other code ends it and
 * reaches the owner through DoOnError. The last action tick and the keep-connection flag are
 * atomics, read afresh at each check, and Stop wakes the wait between pings through the progress
 * event.
 */
#include "transport/ping_thr.h"

#include <algorithm>
#include <exception>

#include "http/adv_http.h"
#include "kx/bstr.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "support/logger.h"
#include "support/registry_settings.h"
#include "transport/call_arguments.h"
#include "transport/event_name.h"
#include "transport/kx_web_params_string.h"
#include "support/transport_errors.h"

namespace {

constexpr char16_t kAdminDisconnectText[] =
    u"Your Zenthra session has been disconnected. Contact your system administrator for more information.";

const char16_t* YesNo(bool value) { return value ? u"True" : u"False"; }

// The session fields of the login are kept as they are; SendPingRequest gives each ping a request
// id of its own.
TRequestMetadata PingMetadata(const TRequestMetadata& login) {
  TRequestMetadata metadata = login;
  metadata.RequestType = u"PingToServer";
  metadata.RequestCounter = 0;
  metadata.UseSecurePort = 0;
  return metadata;
}

}  // namespace

// An interval of 0 or less selects the default. The last action starts at the current tick, so
// inactivity is counted from the creation of the object and not from system start.
TPingThr::TPingThr(IQuillonObject* owner, const TRequestMetadata& login, std::u16string url, int64_t onlyPingTimeout,
                   int64_t pingInterval)
    : TGeneralHttpThr(owner, kFlagsPost, PingMetadata(login), u"", std::move(url), nullptr),
      pingInterval_(pingInterval > 0 ? pingInterval : kDefaultPingIntervalMilliseconds),
      onlyPingTimeout_(onlyPingTimeout),
      lastActionTickCount_(GetTickCount64()),
      invoker_(owner) {
  SetKeepConnection(false);
  // Only the exact text "Y" turns this on; a missing setting counts as "N". It is read once, so a
  // later change of the setting does not reach this object.
  forceDisconnectByInactivity_ = ReadKxRegistryString(u"WEB", u"ForceDisconnectByInactivity", u"N") == u"Y";
}

// Execute uses members of this class, such as invoker_, so the thread has to be over before they
// are destroyed. Stop comes first to wake a thread that waits for its next ping.
TPingThr::~TPingThr() {
  if (thread_ && !finished_) Stop();
  StopAndJoin();
}

std::unique_ptr<TPingThr> TPingThr::Create(IQuillonObject* owner, const TRequestMetadata& login, std::u16string url,
                                           int64_t onlyPingTimeout, int64_t pingInterval) {
  auto thread = std::make_unique<TPingThr>(owner, login, std::move(url), onlyPingTimeout, pingInterval);
  // The thread starts only once the object is fully constructed, as Execute relies on its members.
  thread->Start();
  return thread;
}

HANDLE TPingThr::MakeProgressEvent() {
  const auto tick = static_cast<unsigned long long>(GetTickCount64());
  const auto pid = static_cast<unsigned>(GetCurrentProcessId());
  // The event is manual-reset and starts unsignalled: once Stop sets it, every later wait returns
  // at once as well. Tick, process id and object address keep the names of different objects
  // apart.
  return CreateEventW(nullptr, TRUE, FALSE, TEventName(u"_KxQuillonGeneralThread_", tick, pid, this).c_str());
}

void TPingThr::Log(const char16_t* operation, std::u16string_view text) {
  LogDebug(KxFormat(u"[%s.%s] ", u"TPingThr", operation) + std::u16string(text));
}

void TPingThr::SetKeepConnection(bool on) {
  const bool old = keepConnection_.exchange(on);
  Log(u"SetKeepConnection", KxFormat(u"NewValue = %s, OldValue = %s", YesNo(on), YesNo(old)));
}

void TPingThr::SetLastActionTickCount(uint64_t tick) {
  const uint64_t old = lastActionTickCount_.exchange(tick);
  // Every call sets it: the line is composed only for a log that is on.
  if (LogWanted())
    Log(u"SetLastActionTickCount", KxFormat(u"NewValue = %llu, OldValue = %llu",
                                            static_cast<unsigned long long>(tick), static_cast<unsigned long long>(old)));
}

void TPingThr::Stop() {
  if (progressEvent_) SetEvent(progressEvent_);
  Cancel();
}

// True means that the thread has to stop, false that the time ran out. The terminated flag is
// looked at first, so a thread already told to end does not wait. A missing event or a failed wait
// raises ETransportError.
bool TPingThr::WaitForCancellation(DWORD milliseconds) {
  std::u16string steps;
  bool cancel = false;
  if (terminated_) {
    steps = u"Thread Terminated property is set. ";
    cancel = true;
  } else {
    steps = KxFormat(u"Wait for %u msec. ", milliseconds);
    if (!progressEvent_) {
      Log(u"WaitForCancellation", steps + u"Cancellation event is not assigned. ");
      throw ETransportError(u"ThreadCommunicationEvent is not assigned");
    }
    const DWORD waited = WaitForSingleObject(progressEvent_, milliseconds);
    if (waited == WAIT_OBJECT_0) {
      steps += u"Cancellation event is recieved. ";
      cancel = true;
    } else if (waited == WAIT_TIMEOUT) {
      steps += u"Cancellation event is not recieved. ";
    } else if (waited == WAIT_ABANDONED) {
      steps += u"Cancellation event is abandoned.";
      cancel = true;
    } else {
      // Read before the log call, which could itself change the thread's last error.
      const DWORD error = GetLastError();
      Log(u"WaitForCancellation", steps + KxFormat(u"Communication event error %x. ", error));
      throw ETransportError(KxFormat(u"Communication event error %x.", error));
    }
  }
  Log(u"WaitForCancellation", steps + KxFormat(u"Result = %s", YesNo(cancel)));
  return cancel;
}

// Waits in segments, so the terminated flag is looked at again at the start of each one. With a
// segment of 1000 and a wait of 2500 the waits are 1000, 1000 and 500. Returns true when the time
// has passed and false when the thread has to stop.
bool TPingThr::WaitForNextPing(DWORD milliseconds) {
  Log(u"WaitForNextPing", KxFormat(u"Wait for %u msec. Default wait segment time is %u msec.", milliseconds,
                                   kPingWaitSegmentMilliseconds));
  const uint64_t deadline = GetTickCount64() + milliseconds;
  for (;;) {
    const uint64_t now = GetTickCount64();
    // At or past the deadline the segment is 0, which still checks for cancellation once; the
    // unsigned difference is never taken below zero.
    const DWORD segment = now >= deadline ? 0 : static_cast<DWORD>(std::min<uint64_t>(kPingWaitSegmentMilliseconds, deadline - now));
    if (WaitForCancellation(segment)) return false;
    if (GetTickCount64() >= deadline) break;
  }
  Log(u"WaitForNextPing", u"Result = True");
  return true;
}

bool TPingThr::ShouldDisconnectByInactivity() {
  const bool force = forceDisconnectByInactivity_.load();
  const int64_t limit = onlyPingTimeout_.load();
  const bool keep = keepConnection_.load();
  // A limit of 1 or less switches the check off, and so does a kept connection. The forced setting
  // overrides both conditions, but the inactivity is still compared with the limit.
  const bool possible = force || (limit > 1 && !keep);
  std::u16string line = KxFormat(u"ForceDisconnectByInactivity = %s, OnlyPingTimeout = %lld, KeepConnection = %s",
                                 YesNo(force), static_cast<long long>(limit), YesNo(keep));
  line += KxFormat(u"| canDisconnectByInactivity = %s", YesNo(possible));
  bool result = false;
  if (possible) {
    const uint64_t now = GetTickCount64();
    const uint64_t last = lastActionTickCount_.load();
    // A last action stamped after now (a tick count from another clock) counts as no inactivity.
    const int64_t inactivity = now >= last ? static_cast<int64_t>(now - last) : 0;
    line += KxFormat(u"| CurrTickCount = %llu, LastActionTickCount = %llu, inactivityTicks = %lld",
                     static_cast<unsigned long long>(now), static_cast<unsigned long long>(last),
                     static_cast<long long>(inactivity));
    // Strictly greater: with a limit of 600000, a last action at 1000000 and now at 1700000, the
    // inactivity of 700000 gives true, while exactly 600000 would not.
    result = inactivity > limit;
  }
  line += KxFormat(u"| Result = %s", YesNo(result));
  Log(u"ShouldDisconnectByInactivity", line);
  return result;
}

// Returns whether a valid final answer came. sends counts the tries, and ends at kMaxSends + 1
// only when all of them failed, which Execute takes as the sign to use the retry wait.
bool TPingThr::SendPingRequest(int& sends) {
  LogStarted(u"[TPingThr.SendPingRequest] Preparing ping request...");
  bool received = false;
  try {
    metadata_.RequestId = NewRequestId();
    const uint64_t now = GetTickCount64();
    const uint64_t last = lastActionTickCount_.load();
    const int64_t inactivity = now >= last ? static_cast<int64_t>(now - last) : 0;
    const TKxArg arguments[] = {TKxArg::Int64(inactivity)};
    const TKxValueKind outs[] = {TKxValueKind::WideString};
    // Built once before the loop, so every repeated send of this ping carries the same request id
    // and the same inactivity.
    requestText_ = KxWebParamsString::BuildRequest(metadata_, arguments, outs);
    ++pings_;
    ++attempts_;
    BeginAttempt();
    // Clears the result of the previous ping, so that it cannot be read as the answer to this one.
    SetResult(u"");
    sends = 1;
    InitHttpComponent();
    Component().SetMethod(u"POST");
    // A request is repeated only while nothing of an answer has been read: once a packet header
    // has arrived, or the attempt ended in any way but Lost, it is not sent again.
    while (sends <= kMaxSends && !parser_.HeaderRead() && attemptEnd_ == TAttemptEnd::Lost && !ShouldCancel() &&
           !SendOnce()) {
      Log(u"SendPingRequest",
          KxFormat(u"Failed to send http ping request. HTTP Status = %u. Retrying", Component().StatusCode()));
      if (sends == kMaxSends) {
        ++sends;  // all sends failed; no pause before a send that will not come
        break;
      }
      if (Pause(kSendPauseMilliseconds)) break;
      if (sends > kRenewAfterSends) RenewOwnedComponent();
      InitHttpComponent();
      // Set again for each try, since the component may just have been renewed.
      Component().SetMethod(u"POST");
      ResetAnswer();
      ++sends;
    }
    if (!ShouldCancel()) {
      Log(u"SendPingRequest", u"Waiting for result");
      // The send is synchronous: a final packet with its signature is the result.
      received = attemptEnd_ == TAttemptEnd::Final && !invalidAnswer_;
    }
    if (received) Log(u"SendPingRequest", u"Result recieved");
    else LogError(u"[TPingThr.SendPingRequest] Failed waiting for server answer.");
  } catch (const EUncatchableError&) {
    LogEnded(u"[TPingThr.SendPingRequest] Server pinged.");
    throw;
  } catch (const std::exception& error) {
    LogException(u"[TPingThr.SendPingRequest] Failed", error);
    received = false;
  }
  LogEnded(u"[TPingThr.SendPingRequest] Server pinged.");
  return received;
}

HRESULT TPingThr::ReadServerResponse() {
  Log(u"ReadServerResponse", u"Started");
  HRESULT code = 0;
  try {
    const std::u16string result = Result();
    if (!result.empty()) {
      const TKxValueKind outs[] = {TKxValueKind::AnsiString};
      // Out values are wanted even with an error code, because the branches below also use the
      // text of a failed answer.
      const TKxServerAnswer answer = KxWebParamsString::ProcessServerAnswer(result, outs, true);
      code = answer.Error.Code;
      Log(u"ReadServerResponse", KxFormat(u"ResultCode = %x (%s)", static_cast<unsigned>(code), answer.Error.Message.c_str()));
      std::u16string text;
      if (!answer.OutValues.empty() && answer.OutValues[0].vt == VT_BSTR && answer.OutValues[0].bstrVal)
        text = answer.OutValues[0].bstrVal;
      // Three outcomes: a disconnect by the administrator is only logged here, code 0 posts the
      // text to the owner, and any other code keeps the text as the result. The code is returned
      // in each case.
      if (code == kDisconnectedByAdminCode) {
        LogAlert(u"[TPingThr.ReadServerResponse] Disconnected by server");
      } else if (code == 0) {
        invoker_.PostMessage(KxToUtf8(text));
      } else {
        SetResult(text);
      }
    }
  } catch (const std::exception& error) {
    SetResult(u"");
    LogException(u"[TPingThr.ReadServerResponse] ReadServerResponse failed:", error);
    // An answer that cannot be read becomes code 1, which ends the ping loop, whereas an answer
    // that never came does not.
    code = 1;
  }
  Log(u"ReadServerResponse", u"Finished");
  return code;
}

// Returns 0 to go on pinging, otherwise the reason to disconnect. Both prechecks come before the
// request, so a session that is due to end sends no further ping.
HRESULT TPingThr::Ping(int& sends) {
  sends = 0;
  if (IsKeyToDisconnectByProxyTimeout()) {
    Log(u"Ping", u"Precheck: Should be disconnected due proxy timeout");
    return kProxyTimeoutCode;
  }
  if (ShouldDisconnectByInactivity()) {
    Log(u"Ping", u"Precheck: Should be disconnected due inactivity");
    return kDisconnectedByAdminCode;
  }
  if (SendPingRequest(sends)) {
    Log(u"Ping", u"Server response = " + Result());
    const HRESULT code = ReadServerResponse();
    if (code != 0) {
      Log(u"Ping", KxFormat(u"Should be disconnected because of error %x", static_cast<unsigned>(code)));
      return code;
    }
  } else {
    // A failed send is no reason to disconnect by itself: the code stays 0 and Execute tries again
    // after its wait.
    SetResult(u"");
  }
  // Checked a second time because the sends and their pauses take time, during which the proxy
  // timeout may have been reached.
  if (IsKeyToDisconnectByProxyTimeout()) {
    Log(u"Ping", u"Postcheck: Should be disconnected due proxy timeout");
    return kProxyTimeoutCode;
  }
  return 0;
}

void TPingThr::DoOnError(HRESULT code) {
  try {
    LogAlert(KxFormat(u"[TPingThr.DoOnError] Disconnecting. ErrorCode = %x", static_cast<unsigned>(code)));
    if (code == kDisconnectedByAdminCode) LogError(kAdminDisconnectText);
    Log(u"DoOnError", KxFormat(u"ClientObject.DoFuncFailure(ErrCode = %x)", static_cast<unsigned>(code)));
    invoker_.PostError(code);
  } catch (const std::exception& error) {
    LogException(u"[TPingThr.DoOnError] failed", error);
  }
}

void TPingThr::Execute() {
  try {
    HRESULT code = 0;
    // Cancellation leaves the loop with code 0, so no error is posted to the owner. A code from
    // Ping is still reported below if cancellation arrives meanwhile.
    while (code == 0 && !ShouldCancel()) {
      Log(u"Execute", u"New iteration");
      int sends = 0;
      code = Ping(sends);
      if (code == 0 && !ShouldCancel()) {
        // sends passes kMaxSends only when every try failed. After an answer, or an exception
        // during sending, the normal interval applies.
        const DWORD wait = sends > kMaxSends ? kPingRetryMilliseconds : static_cast<DWORD>(pingInterval_);
        Log(u"Execute", KxFormat(u"Waiting for %u ms.", wait));
        if (!WaitForNextPing(wait)) {
          Log(u"Execute", u"Break ping.");
          break;
        }
      }
      Log(u"Execute", u"End of iteration.");
    }
    if (code != 0) {
      Log(u"Execute", KxFormat(u"Disconnecting due error %d", static_cast<int>(code)));
      DoOnError(code);
    } else {
      Log(u"Execute", u"Disconnecting");
    }
  } catch (const std::exception& error) {
    // Stops the exception at the end of the thread's work; the loop is not resumed.
    LogException(u"PingThread: failed - ", error);
  }
}
