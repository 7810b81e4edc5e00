// TGeneralHttpThr: construction, the thread, cancellation and the results for the caller.
#include "transport/general_http_thr.h"

#include <charconv>
#include <exception>

#include "http/adv_win_http.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/format.h"
#include "kx/sync.h"
#include "kx/thread.h"
#include "support/logger.h"
#include "support/transport_error.h"
#include "transport/call_arguments.h"
#include "transport/event_name.h"
#include "transport/kx_web_params_string.h"
#include "support/ole_error.h"
#include "transport/quillon_object_properties.h"
#include "transport/reusable_thread.h"

namespace {

// How long the destructor waits (real time) for a cancelled worker before it reports it; it then
// goes on waiting, since the thread still uses the object.
constexpr DWORD kJoinReportMilliseconds = 30000;

std::optional<int> TimeoutOf(const std::vector<std::u16string>& lines, std::u16string_view name) {
  for (const std::u16string& line : lines) {
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos || std::u16string_view(line).substr(0, eq) != name) continue;
    const std::string digits = KxToUtf8(std::u16string_view(line).substr(eq + 1));
    int seconds = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (error != std::errc() || end != digits.data() + digits.size() || seconds <= 0) return std::nullopt;
    return seconds;
  }
  return std::nullopt;
}

std::u16string PollRequest(const TRequestMetadata& metadata) {
  TRequestMetadata poll = metadata;
  poll.RequestType = u"GetProgressData";
  const TKxArg arguments[] = {TKxArg::Ansi("")};
  const TKxValueKind outs[] = {TKxValueKind::WideString};
  return KxWebParamsString::BuildRequest(poll, arguments, outs);
}

}  // namespace

TGeneralHttpThr::TGeneralHttpThr(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata,
                                 std::u16string requestText, std::u16string url, TAdvHttp* component)
    : owner_(owner), requestText_(std::move(requestText)), url_(std::move(url)), flags_(flags), metadata_(metadata) {
  if (!owner) throw ETransportError(u"TGeneralHttpThr: no transport object");
  const QuillonObjectProperties& properties = owner->GetProperties();
  proxy_ = properties.Proxy;
  userAgent_ = properties.UserAgent;
  addBasicAuth_ = properties.AddBasicAuthHeader;
  forceBasicAuth_ = properties.ForceBasicAuthHeader;
  ownerWindow_ = owner->GetOwnerWindow();
  const auto seconds = TimeoutOf(properties.TimeOuts, metadata.TimeoutName);
  if (!seconds) {
    const std::u16string message = std::u16string(u"TGeneralHttpThr") + u" failed. Specific Connection Timeout '" +
                                   metadata.TimeoutName + u"' is not registered.";
    LogError(message);
    throw ETransportError(message);
  }
  timeoutSeconds_ = *seconds;

  if (component) {
    component_ = component;
  } else {
    ownedComponent_ = std::make_unique<TAdvWinHttp>();
    component_ = ownedComponent_.get();
  }
  // A logged-in call is never posted twice: its lost answers are polled. Before login there is
  // no session to poll; a worker with its own component (the server probe) may post again.
  if (metadata_.LoginSessionId != -1) repostKind_ = TRepost::Poll;
  else if (ownedComponent_) repostKind_ = TRepost::Request;

  const auto tick = static_cast<unsigned long long>(GetTickCount64());
  const auto pid = static_cast<unsigned>(GetCurrentProcessId());
  cancelEvent_ = CreateEventW(nullptr, FALSE, FALSE,
                              TEventName(u"_KxQuillonGTerminitionThread_", tick, pid, component_).c_str());
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  endedEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!cancelEvent_ || !stopEvent_ || !endedEvent_)
    throw ETransportError(u"TGeneralHttpThr: the events cannot be made");
}

const std::u16string& TGeneralHttpThr::RepostText() const {
  // Most calls are answered at the first attempt: the poll request is built only when needed.
  std::call_once(repostMade_, [this] {
    if (repostKind_ == TRepost::Poll) repostText_ = PollRequest(metadata_);
    else if (repostKind_ == TRepost::Request) repostText_ = requestText_;
  });
  return repostText_;
}

void TGeneralHttpThr::StopAndJoin() {
  if (!Started()) return;
  if (!finished_) Cancel();
  const auto ended = [this](DWORD milliseconds) {
    return runner_ ? runner_->WaitForEnd(runnerTicket_, milliseconds) : KxJoinThread(thread_, milliseconds);
  };
  while (!ended(kJoinReportMilliseconds)) {
    LogError(u"An exchange worker has not ended after its cancellation; still waiting");
  }
  if (thread_) CloseHandle(thread_);
  thread_ = nullptr;
  runner_ = nullptr;
}

TGeneralHttpThr::~TGeneralHttpThr() {
  StopAndJoin();
  if (progressEvent_) CloseHandle(progressEvent_);
  if (cancelEvent_) CloseHandle(cancelEvent_);
  if (stopEvent_) CloseHandle(stopEvent_);
  if (endedEvent_) CloseHandle(endedEvent_);
}

HANDLE TGeneralHttpThr::MakeProgressEvent() {
  const auto tick = static_cast<unsigned long long>(GetTickCount64());
  const auto pid = static_cast<unsigned>(GetCurrentProcessId());
  return CreateEventW(nullptr, FALSE, FALSE, TEventName(u"_KxQuillonGeneralThread_", tick, pid, component_).c_str());
}

void TGeneralHttpThr::Start(TReusableThread* runner) {
  if (Started()) return;
  if (!progressEvent_) progressEvent_ = MakeProgressEvent();
  if (!progressEvent_) throw ETransportError(Named(u": the progress event cannot be made"));
  if (runner) {
    // The reusable thread tells the end itself, after its own bookkeeping, so that the caller
    // woken by it never sleeps again in StopAndJoin; its handle is its own, as this object may
    // be gone by the time it is set.
    HANDLE endSignal = nullptr;
    const HANDLE self = GetCurrentProcess();
    if (DuplicateHandle(self, endedEvent_, self, &endSignal, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      if (runner->TryRun([this] { Run(false); }, runnerTicket_, endSignal)) {
        runner_ = runner;
        return;
      }
      CloseHandle(endSignal);
    }
  }
  thread_ = CreateThread(nullptr, 0, &TGeneralHttpThr::ThreadProc, this, 0, nullptr);
  if (!thread_) throw ETransportError(Named(u": the thread cannot be started"));
}

bool TGeneralHttpThr::EndTold() const { return runner_ ? runner_->EndTold(runnerTicket_) : finished_.load(); }

bool TGeneralHttpThr::WaitFor(DWORD milliseconds) const {
  return Started() && WaitForSingleObject(endedEvent_, milliseconds) == WAIT_OBJECT_0;
}

DWORD TGeneralHttpThr::ThreadProc(void* self) {
  static_cast<TGeneralHttpThr*>(self)->Run(true);
  return 0;
}

void TGeneralHttpThr::Run(bool setEnded) {
  SetThreadLogTag(ClassName());
  try {
    Execute();
  } catch (const std::exception& error) {
    LogException(Named(u" failed:"), error);
  }
  UnbindEvents();
  if (LogWanted()) LogDebug(Named(u".Execute finished."));
  ClearThreadLogTag();
  finished_ = true;
  if (setEnded) SetEvent(endedEvent_);
}

void TGeneralHttpThr::Cancel() {
  terminated_ = true;
  SetEvent(stopEvent_);
  {
    // Decided under the lock the worker takes to let go of the component, so that a cancel
    // coming late never aborts a shared component that the next call's worker already uses.
    std::lock_guard lock(componentLock_);
    if (!componentReleased_) component_->Abort();
  }
  SetEvent(cancelEvent_);
}

void TGeneralHttpThr::StopSignal() { SetEvent(progressEvent_); }

bool TGeneralHttpThr::Pause(DWORD milliseconds) {
  if (terminated_) return true;
  if (milliseconds == 0) return false;
  WaitForSingleObject(stopEvent_, milliseconds);
  return terminated_.load();
}

std::u16string TGeneralHttpThr::Result() const {
  std::lock_guard lock(resultLock_);
  return KxFromUtf8(result_);
}

std::string TGeneralHttpThr::ResultBytes() const {
  std::lock_guard lock(resultLock_);
  return result_;
}

void TGeneralHttpThr::SetResult(std::u16string_view text) {
  std::lock_guard lock(resultLock_);
  result_ = KxToUtf8(text);
}

bool TGeneralHttpThr::HasKeptFailure() const {
  std::lock_guard lock(resultLock_);
  return keptFailure_.has_value();
}

void TGeneralHttpThr::KeepFailure(std::u16string message, HRESULT code) {
  std::lock_guard lock(resultLock_);
  keptFailure_.emplace(std::move(message), code);
}

std::string TGeneralHttpThr::RawReceivedText() const {
  std::lock_guard lock(resultLock_);
  return rawReceived_;
}

std::vector<std::u16string> TGeneralHttpThr::ResponseHeaders() const {
  std::lock_guard lock(resultLock_);
  return responseHeaders_;
}

bool TGeneralHttpThr::IsForbidden(std::u16string& text) const {
  // From the status code only: a "403" anywhere else in the headers (a date, a length, a cookie)
  // says nothing.
  if (responseStatus_.load() != 403) return false;
  text = u"403 Forbidden";
  return true;
}

bool TGeneralHttpThr::IsKeyToDisconnectByProxyTimeout() {
  const bool result = owner_->GetCookieFromStore().find(u"SMSESSION=LOGGEDOFF") != std::u16string::npos;
  LogDebug(KxFormat(u"[%s.IsKeyToDisconnectByProxyTimeout] Result = %s", std::u16string(ClassName()).c_str(),
                    result ? u"True" : u"False"));
  return result;
}

void TGeneralHttpThr::AppendRaw(std::string_view bytes) {
  std::lock_guard lock(resultLock_);
  const size_t room = kMaxRawReceived - std::min(kMaxRawReceived, rawReceived_.size());
  rawReceived_.append(bytes.substr(0, std::min(room, bytes.size())));
}

void TGeneralHttpThr::RaiseKeptFailure() const {
  std::optional<std::pair<std::u16string, HRESULT>> failure;
  {
    std::lock_guard lock(resultLock_);
    failure = keptFailure_;
  }
  if (failure) throw EOleException(failure->first, failure->second);
}
