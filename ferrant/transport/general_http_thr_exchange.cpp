// TGeneralHttpThr: the attempts of one exchange, their sends and the answer they end with.
#include <climits>
#include <exception>

#include "http/adv_win_http.h"
#include "kx/answer_secrets.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/winhttp.h"
#include "support/logger.h"
#include "transport/general_http_thr.h"
#include "transport/http_thr_retry.h"
#include "transport/kx_web_params_string.h"
#include "transport/packet_signature.h"
#include "support/transport_errors.h"

namespace {

constexpr DWORD kHttpStatusRequestTooLarge = 413;

}  // namespace

// Falls back to the bare number when the component raises while looking the code up, so building a
// log line does not turn a failed send into an exception.
std::u16string TGeneralHttpThr::ErrorText(DWORD code) const {
  try {
    return Component().GetErrorText(code);
  } catch (const std::exception&) {
    return KxFormat(u"error %u", code);
  }
}

// The X-KX-ID digits are computed from the same UTF-8 bytes that become the body, so the header
// and the text have to be set together. Changing one alone would leave a signature for another
// packet.
void TGeneralHttpThr::SetBody(const std::u16string& text) {
  const std::string body = KxToUtf8(text);
  Component().SetRequestHeader(u"X-KX-ID", PacketSignatureDigits(body).View());
  Component().SetText(body);
}

void TGeneralHttpThr::ResetAnswer() {
  parser_.Reset();
  // Lost is the starting verdict: an attempt whose answer never changes it is counted as lost and
  // goes back to the retry schedule.
  attemptEnd_ = TAttemptEnd::Lost;
  answerOpen_ = true;
  progressSeen_ = false;
  invalidAnswer_ = false;
  {
    std::lock_guard lock(resultLock_);
    rawReceived_.clear();
    responseHeaders_.clear();
  }
  responseStatus_ = 0;
}

// Runs once per pass of the Execute loop, before the component is set up. Resends inside
// SendAndReceive call only ResetAnswer, so they do not reach the AttemptStarting hook.
void TGeneralHttpThr::BeginAttempt() {
  ResetAnswer();
  waiting_ = true;
  connectionState_ = static_cast<int>(TConnectionState::Idle);
  waitedTime_ = 0;
  AttemptStarting();
}

bool TGeneralHttpThr::SendOnce() {
  ++sends_;
  waiting_ = true;
  // The limit is twice the time-out, in milliseconds: 30 s gives 60000. The product is formed in
  // 64 bits and then capped, since 1073742 s would give 2147484000, just above INT_MAX.
  const long long limit = static_cast<long long>(timeoutSeconds_) * 2000;
  const bool ok = Component().StartAndCheck(static_cast<int>(std::min<long long>(limit, INT_MAX)));
  // The status is stored for failed sends too, because SendAndReceive tests it for 413 before it
  // looks at the result.
  responseStatus_ = Component().StatusCode();
  return ok;
}

// The old component is destroyed before the new one is made, and component_ is pointed at the
// replacement under the same lock. The send loop then repeats InitHttpComponent, SetBody and
// SetMethod for it.
void TGeneralHttpThr::RenewOwnedComponent() {
  std::lock_guard lock(componentLock_);
  try {
    LogDebug(u"Destroying http component in general thread");
    ownedComponent_.reset();
    LogDebug(u"Creating http component in general thread");
    ownedComponent_ = std::make_unique<TAdvWinHttp>();
    component_ = ownedComponent_.get();
  } catch (const std::exception& error) {
    LogException(u"Failed to reinit", error);
    throw;
  }
}

TGeneralHttpThr::TAttemptEnd TGeneralHttpThr::SendAndReceive(const std::u16string& body, bool repeatable) {
  // Only the low byte of the flags chooses the method: 0x0001 sends a POST, 0x0100 a GET.
  const std::u16string method = (flags_ & 0xFF) ? u"POST" : u"GET";
  Component().SetMethod(method);
  for (int sends = 1;; ++sends) {
    const bool sent = SendOnce();
    // A request the server refuses for its size is refused again however often it is repeated.
    if (responseStatus_.load() == kHttpStatusRequestTooLarge) throw ERequestTooLargeError();
    // A successful send does not decide the outcome: attemptEnd_ is returned as the answer left
    // it, which can still be Lost.
    if (sent) break;
    const DWORD error = Component().LastError();
    LogDebug(u"Failed to send http request" + ErrorText(error) + KxFormat(u" %u. Retrying", Component().StatusCode()));
    if (terminated_) break;
    if (IsUnreachableError(error)) return TAttemptEnd::Unavailable;
    // A packet of the answer came: the attempt ends with what it got. An answer cut before its
    // first packet was complete holds nothing of use, and a repeatable request is sent again.
    if (progressSeen_ || attemptEnd_ != TAttemptEnd::Lost) break;
    // A server that stayed silent for the whole time-out is not asked again at once; the next
    // attempt follows the schedule.
    if (error == ERROR_WINHTTP_TIMEOUT) break;
    if (!repeatable || sends >= kMaxSends) break;
    if (Pause(kSendPauseMilliseconds)) break;
    // Only a component the worker owns is replaced; otherwise the current one is just initialised
    // again.
    if (sends > kRenewAfterSends && ownedComponent_) RenewOwnedComponent();
    InitHttpComponent();
    SetBody(body);
    Component().SetMethod(method);
    connectionState_ = static_cast<int>(TConnectionState::Resolving);
    // The next answer is parsed on its own: the broken one's bytes would shift its packets.
    ResetAnswer();
  }
  return attemptEnd_;
}

// Called after the first attempt raised an exception. It sends an empty HEAD request, and once
// more after an abort if that fails; the second result is ignored because Execute retries either
// way. Ordinary exceptions are logged and swallowed here so that they cannot prevent that retry.
void TGeneralHttpThr::HeadProbe() {
  try {
    Component().SetMethod(u"HEAD");
    Component().SetText("");
    if (!parser_.HeaderRead() && !SendOnce()) {
      if (Pause(kHeadProbePauseMilliseconds)) return;
      LogDebug(u"Failed to send http request. Retrying to send");
      connectionState_ = static_cast<int>(TConnectionState::Resolving);
      Component().Abort();
      SendOnce();
    }
  } catch (const EUncatchableError&) {
    throw;
  } catch (const std::exception& error) {
    LogException(Named(u" failed:"), error);
  }
}

void TGeneralHttpThr::RegisterAnswerSecrets(std::string_view answer) const {
  if (KxAnswerHasSecretOuts(metadata_.RequestType)) KxRegisterAnswerSecrets(metadata_.RequestType, KxFromUtf8(answer));
}

std::u16string TGeneralHttpThr::AnswerForLog(std::string_view answer) const {
  return KxRedactAnswerOuts(metadata_.RequestType, KxFromUtf8(answer));
}

// Each pass is one attempt. Attempt 0 sends requestText_, later ones send RepostText(). Lost and
// Switch raise the count, while Retry and reported progress set it back to 0. A return because of
// termination sets no result.
void TGeneralHttpThr::Execute() {
  int attempt = 0;
  try {
    for (;;) {
      if (terminated_) return;
      // Only the first attempt can do without a repost text. If it is lost and there is none, the
      // call ends with kResultNoAnswer instead of sending the original request again.
      if (attempt > 0 && RepostText().empty()) {
        LogError(Named(u" failed. The answer was lost and the request cannot be repeated."));
        SetResult(kResultNoAnswer);
        return;
      }
      // The count starts at 0, so attempts 0 to 9 run and the tenth loss in a row ends the call.
      // The scheduled pauses between them add up to 49000 ms.
      if (attempt >= kMaxExchangeAttempts) {
        LogError(Named(KxFormat(u" failed. No answer after %d attempts.", attempt)));
        SetResult(u"");
        return;
      }
      ++attempts_;
      BeginAttempt();
      const bool original = attempt == 0 && requestIsOriginal_;
      const std::u16string& body = attempt == 0 ? requestText_ : RepostText();
      TAttemptEnd end = TAttemptEnd::Lost;
      try {
        InitHttpComponent();
        if (attempt > 0) {
          if (Pause(RetryDelayMilliseconds(attempt))) return;
          LogDebug(u"posting : " + url_ + u" (" + proxy_.ProxyText() + u") params: " + body);
          SetBody(body);
        }
        // An original request is resent within the attempt only when LoginSessionId is -1; repost
        // texts and progress polls may be resent in any session.
        end = SendAndReceive(body, !original || metadata_.LoginSessionId == -1);
      } catch (const EUncatchableError&) {
        throw;
      } catch (const std::exception& error) {
        // A failure on a retry ends the call with an empty result; only a failure on attempt 0 is
        // followed by the probe and another attempt.
        if (attempt > 0) {
          SetResult(u"");
          LogException(Named(u" failed:"), error);
          return;
        }
        LogException(Named(u" failed:"), error);
        HeadProbe();
        LogError(Named(u" failed. Trying to reproceed"));
        end = TAttemptEnd::Lost;
      }
      if (terminated_) return;

      switch (end) {
        case TAttemptEnd::Unavailable:
          SetResult(kResultServerUnavailable);
          return;
        case TAttemptEnd::Final: {
          // For an invalid answer the value stays empty and matches neither "Y" nor "N", so the
          // exchange ends without polling.
          const auto hasProgress = invalidAnswer_ ? std::nullopt : PacketPair(parser_.Packet().pairs, u"HasProgress");
          if (hasProgress == u"Y") {
            LogError(u"Trying to reconnect. Has Progress");
            if (RepostText().empty()) {
              SetResult(kResultNoAnswer);
              return;
            }
            // The repost text becomes the request itself, so the poll can run as attempt 0. With
            // the count back at 0, a server that keeps reporting progress is polled without
            // reaching the attempt limit.
            requestText_ = RepostText();
            requestIsOriginal_ = false;
            if (Pause(kProgressPollPauseMilliseconds)) return;
            attempt = 0;
            continue;
          }
          // Attempts 0, 1 and 2 poll again; at attempt 3 the answer is accepted as it stands. The
          // raised count adds the schedule's pause to this one, so the first repoll waits 10000 +
          // 1000 ms.
          if (hasProgress == u"N" && attempt < kNoProgressRepolls) {
            LogError(u"Trying to reconnect. Has no Progress");
            if (Pause(kProgressPollPauseMilliseconds)) return;
            ++attempt;
            continue;
          }
          if (LogWanted()) LogDebug(Named(u" Response: ") + AnswerForLog(ResultBytes()));
          return;
        }
        case TAttemptEnd::Unreadable: {
          const std::string raw = RawReceivedText();
          // The secrets are registered before the raw answer goes to the log.
          RegisterAnswerSecrets(raw);
          LogDebug(Named(u" Response: ") + AnswerForLog(raw));
          return;
        }
        case TAttemptEnd::Retry:
          // At attempt 0 the next pass sends requestText_ again without a scheduled pause.
          attempt = 0;
          continue;
        case TAttemptEnd::Switch:
        case TAttemptEnd::Lost:
          if (connectionState_ == static_cast<int>(TConnectionState::Closed) && attempt == 0)
            LogError(Named(u" failed. Connection to server was aborted. Connection Timeout. Trying to reconnect."));
          ++attempt;
          continue;
      }
    }
  } catch (const EOleSysError& error) {
    // The message and code are kept before the empty result is set, since that result says nothing
    // about the cause.
    KeepFailure(error.Message(), error.ErrorCode());
    SetResult(u"");
    LogException(Named(u" failed:"), error);
  } catch (const std::exception& error) {
    SetResult(u"");
    LogException(Named(u" failed:"), error);
  }
}
