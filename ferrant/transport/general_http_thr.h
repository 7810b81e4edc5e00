// TGeneralHttpThr: the worker thread that runs one server call's HTTP exchange. It posts the
// signed request record, reads the packetized answer (progress packets, then one final packet),
// checks the final packet's signature, and when an answer is lost asks the server for the
// progress of the same request instead of sending the request again.
//
// One exchange is a series of attempts:
//  - the first sends the request text; later ones send the re-post text (the "GetProgressData"
//    poll of the same request id when logged in; the request itself before login, when the worker
//    made its own component; else nothing, and the call ends with "-1");
//  - a final packet ends the exchange, unless its pair HasProgress asks for a poll (Y) or a
//    poll found nothing yet (N, for the first three attempts); a switch packet goes on polling; a
//    retry packet sends the request text again at once;
//  - a lost answer (nothing, a time-out, a connection dropped, a final packet cut short) goes on
//    with the next attempt after the retry schedule's pause; a server that cannot be reached
//    ends the exchange with "-3" at once; after kMaxExchangeAttempts attempts without progress
//    the call ends with an empty result.
// The original request of a logged-in call is sent once; only polls and the calls before login
// (safe to repeat) are sent again when a send fails before any answer, and not after the server
// stayed silent for the call's whole time-out.
//
// Waits run on the platform clock and end early when the worker is cancelled. Component events
// arrive on the worker thread; the caller reads the result while the worker is parked (the
// reader count) or after it ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kx/com/comptr.h"
#include "kx/handle.h"
#include "kx/winhttp.h"
#include "transport/packet_parser.h"
#include "http/proxy_properties.h"
#include "transport/quillon_object.h"
#include "transport/request_metadata.h"

class TAdvHttp;
class TReusableThread;

// The results a worker leaves for the caller.
inline constexpr char16_t kResultServerUnavailable[] = u"-3";
inline constexpr char16_t kResultNoAnswer[] = u"-1";
// Errors that say the request never reached a server.
inline bool IsUnreachableError(DWORD error) {
  return error == ERROR_WINHTTP_CANNOT_CONNECT || error == ERROR_WINHTTP_NAME_NOT_RESOLVED ||
         error == ERROR_WINHTTP_INVALID_URL || error == ERROR_WINHTTP_OPERATION_CANCELLED;
}
// The flags word: low byte the method (0 GET, else POST); high byte 1 for the server probe.
inline constexpr uint16_t kFlagsPost = 1;

// The connection states the component's events report.
enum class TConnectionState : int { Idle = 0, Resolving = 10, Resolved = 11, Connecting = 20, Closed = 51 };

class TGeneralHttpThr {
 public:
  // Takes the time-out, proxy, user agent and basic-auth switches from the owner's properties.
  // A time-out name that the properties do not list raises ETransportError. Without a component
  // the worker makes and owns one. Start runs the thread.
  TGeneralHttpThr(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata, std::u16string requestText,
                  std::u16string url, TAdvHttp* component);
  // Cancels a worker that still runs and waits for it.
  virtual ~TGeneralHttpThr();
  // True once Start handed the exchange to a thread.
  bool Started() const { return thread_ != nullptr || runner_ != nullptr; }
  // The same, for the destructors of derived classes: the thread must end before their members go.
  void StopAndJoin();
  TGeneralHttpThr(const TGeneralHttpThr&) = delete;
  TGeneralHttpThr& operator=(const TGeneralHttpThr&) = delete;

  // Starts the exchange; separate from construction so that the overrides of a derived class are
  // in place. It runs on the given reusable thread when that is idle, else on a thread of its own.
  // Raises ETransportError when no thread can be made.
  void Start(TReusableThread* runner = nullptr);
  // The worker's own thread; null while it runs on a reusable thread or before Start.
  HANDLE ThreadHandle() const { return thread_; }
  // Signalled (manual-reset) when the exchange has ended, on whichever thread it ran.
  HANDLE EndedEvent() const { return endedEvent_; }
  // Waits (platform clock) for the exchange to end; true when it did.
  bool WaitFor(DWORD milliseconds) const;
  bool Finished() const { return finished_.load(); }
  // True once the ended event is set, or all but (on a thread of its own): the caller's watch
  // ends on it and then finds the event set.
  bool EndTold() const;
  virtual std::u16string_view ClassName() const { return u"TGeneralHttpThr"; }
  // The class name followed by the text, for log lines.
  std::u16string Named(std::u16string_view text) const { return std::u16string(ClassName()) + std::u16string(text); }

  // Set by progress packets (THttpThr) for the waiting caller; auto-reset.
  HANDLE ProgressEvent() const { return progressEvent_; }
  // Set by Cancel; auto-reset.
  HANDLE CancelEvent() const { return cancelEvent_; }
  // Marks the worker terminated, aborts the component's exchange and sets the cancel event.
  // Safe from any thread.
  void Cancel();
  bool Terminated() const { return terminated_.load(); }
  // For the waiting caller that saw the cancel event.
  void MarkTerminated() { terminated_ = true; }

  // The result: the payload of the last completed packet, or a status text "-1" / "-3".
  std::u16string Result() const;
  std::string ResultBytes() const;
  void SetResult(std::u16string_view text);
  // The failure kept for the caller (a client-certificate failure, or another OLE error).
  bool HasKeptFailure() const;
  // Raises the kept failure as an OLE exception with its message and code; nothing when none.
  void RaiseKeptFailure() const;
  // The last attempt's final answer failed its signature (or was no packet stream at all).
  bool InvalidAnswer() const { return invalidAnswer_.load(); }
  // Every byte received in the last attempt (bounded), for the invalid-answer message.
  std::string RawReceivedText() const;
  // HTTP status and raw header lines of the last response.
  DWORD ResponseStatus() const { return responseStatus_.load(); }
  std::vector<std::u16string> ResponseHeaders() const;
  // True when the last response's status code was 403; the text is then "403 Forbidden".
  bool IsForbidden(std::u16string& text) const;
  // True when the owner's cookie text holds the proxy's log-off marker.
  bool IsKeyToDisconnectByProxyTimeout();

  // The exchange's counters, for the statistics and for tests.
  int SendCount() const { return sends_.load(); }
  int AttemptCount() const { return attempts_.load(); }
  int TimeoutSeconds() const { return timeoutSeconds_; }
  // What a later attempt sends: the poll of a logged-in call, the request itself for a worker
  // with its own component before login, else nothing. Made when first asked for.
  const std::u16string& RepostText() const;
  const TRequestMetadata& Metadata() const { return metadata_; }
  const std::u16string& Url() const { return url_; }
  // Milliseconds the ping thread counts while waiting; reset by the parser and the traffic hook.
  int64_t WaitedTime() const { return waitedTime_.load(); }
  uint64_t BytesTotal() const { return bytesTotal_.load(); }
  void SetBytesTotal(uint64_t bytes) { bytesTotal_ = bytes; }

  // The stop signal of the ping thread: sets the progress event.
  void StopSignal();

 protected:
  // How an attempt ended.
  enum class TAttemptEnd { Lost, Final, Switch, Retry, Unreadable, Unavailable };

  // The whole exchange; the ping and transfer workers replace it.
  virtual void Execute();
  virtual void InitHttpComponent();
  // Hooks; empty here.
  virtual void Traffic(int64_t bytes) {}
  virtual void SignalProgress() {}
  virtual void RequestCompleteHook() {}
  // At the start of every attempt (THttpThr resets the call's traffic counters).
  virtual void AttemptStarting() {}
  // The progress event; an auto-reset event named after the tick count, the process and the
  // component.
  virtual HANDLE MakeProgressEvent();
  // Component events.
  virtual void HeadersAvailable();
  virtual void DataAvailable();
  virtual void RequestSent();
  virtual void SendingRequest();
  virtual void RequestComplete();
  void RequestEndedWithError();

  // Runs the packets in the parser; the attempt's end follows from them.
  void ParsePackets();
  // Body := UTF-8 of the text, "X-KX-ID" := its signature, given to the component.
  void SetBody(const std::u16string& text);
  // One synchronous send with the time limit; true on success.
  bool SendOnce();
  // Forgets every byte and mark of the answer received so far (parser, raw text, headers), so
  // that the answer to the next send is parsed on its own.
  void ResetAnswer();
  // Starts a fresh attempt: the answer forgotten, the wait and connection state reset.
  void BeginAttempt();
  // Waits on the platform clock; true when the worker was cancelled meanwhile.
  bool Pause(DWORD milliseconds);
  // The send loop of one attempt with this body; returns how the attempt ended. A body that is
  // not repeatable is sent once.
  TAttemptEnd SendAndReceive(const std::u16string& body, bool repeatable);
  // After a failure on the first attempt: a HEAD request without body, sent again once.
  void HeadProbe();
  // Checks the final packet's "X-KX-ID" pair against its payload (POST only).
  void CheckSignature(const std::vector<std::u16string>& pairs, std::string_view payload);
  // Replaces an owned component after many failed sends.
  void RenewOwnedComponent();
  // Component access under its lock (Cancel may come from any thread).
  TAdvHttp& Component() const { return *component_; }
  void BindEvents();
  void UnbindEvents();
  void KeepFailure(std::u16string message, HRESULT code);
  void AppendRaw(std::string_view bytes);
  // The secrets an answer of this call carries by position (a login's session text, a token)
  // are registered with the log as soon as the answer is received, before any line quotes it.
  void RegisterAnswerSecrets(std::string_view answer) const;
  // An answer's text for a log line: those secrets written as "***".
  std::u16string AnswerForLog(std::string_view answer) const;
  std::u16string ErrorText(DWORD code) const;
  static DWORD ThreadProc(void* self);
  // The exchange, then the end told: through the ended event when `setEnded`; a reusable thread
  // sets it itself once it has let go of the job.
  void Run(bool setEnded);

  CComPtr<IQuillonObject> owner_;
  TAdvHttp* component_ = nullptr;
  std::unique_ptr<TAdvHttp> ownedComponent_;
  mutable std::mutex componentLock_;
  bool componentReleased_ = false;  // under componentLock_: the worker no longer uses the component
  std::u16string requestText_;
  std::u16string url_;
  std::atomic<bool> waiting_{false};
  std::atomic<uint64_t> bytesTotal_{0};
  std::atomic<int64_t> waitedTime_{0};
  int timeoutSeconds_ = 0;
  HANDLE progressEvent_ = nullptr;
  HANDLE cancelEvent_ = nullptr;
  HANDLE stopEvent_ = nullptr;  // manual-reset; ends the worker's own pauses on Cancel
  std::atomic<int> connectionState_{0};

  mutable std::mutex resultLock_;
  std::string result_;
  std::optional<std::pair<std::u16string, HRESULT>> keptFailure_;
  std::string rawReceived_;
  std::vector<std::u16string> responseHeaders_;
  std::atomic<DWORD> responseStatus_{0};
  std::atomic<bool> invalidAnswer_{false};

  TPacketParser parser_;  // its Packet() is the attempt's last completed packet
  TAttemptEnd attemptEnd_ = TAttemptEnd::Lost;
  bool answerOpen_ = true;  // false once the attempt's final, switch or retry packet arrived
  bool progressSeen_ = false;
  bool requestIsOriginal_ = true;  // the request text is still the call's own request

  TProxyProperties proxy_;
  enum class TRepost { None, Poll, Request };
  TRepost repostKind_ = TRepost::None;
  mutable std::once_flag repostMade_;
  mutable std::u16string repostText_;
  uint16_t flags_ = kFlagsPost;
  TRequestMetadata metadata_;
  std::u16string cookies_;
  bool addBasicAuth_ = false;
  bool forceBasicAuth_ = false;
  HWND ownerWindow_ = nullptr;
  std::u16string userAgent_;
  bool askedServerCredentials_ = false;
  bool askedProxyCredentials_ = false;

  HANDLE thread_ = nullptr;
  HANDLE endedEvent_ = nullptr;
  TReusableThread* runner_ = nullptr;  // the reusable thread the exchange runs on, if any
  uint64_t runnerTicket_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> sends_{0};
  std::atomic<int> attempts_{0};

  static constexpr size_t kMaxRawReceived = size_t{1} << 20;
  static constexpr int kMaxSends = 10;
  static constexpr int kRenewAfterSends = 7;
  static constexpr DWORD kSendPauseMilliseconds = 30;
  static constexpr DWORD kHeadProbePauseMilliseconds = 3000;

 private:
  void NeedAuth(bool proxy);
  void LogStatus(const char16_t* text, std::optional<TConnectionState> state = std::nullopt);
};
