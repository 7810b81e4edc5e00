// TPingThr: keeps a logged-in session alive. It sends "PingToServer" at the interval of the login
// answer with the client's idle time, hands the server's text to the client as a message, and
// detects the end of the session: the proxy's log-off cookie, client inactivity beyond the limit
// of the login answer, or an error code of the server. The end is posted to the client through an
// invoker thread, never from this thread, and the ping thread then ends.
//
// The fields the owner's thread writes (keep-connection, last action, forced inactivity) are
// atomic. All waits run on the platform clock and end at once on Stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "transport/general_http_thr.h"
#include "transport/invoker_async.h"

inline constexpr int64_t kDefaultPingIntervalMilliseconds = 290000;
inline constexpr DWORD kPingWaitSegmentMilliseconds = 10000;
inline constexpr DWORD kPingRetryMilliseconds = 10000;

class TPingThr : public TGeneralHttpThr {
 public:
  // login: the metadata of the login call (its session id, text and time-out name).
  // onlyPingTimeout: allowed client inactivity in ms; pingInterval: ms, 290000 when not positive.
  TPingThr(IQuillonObject* owner, const TRequestMetadata& login, std::u16string url, int64_t onlyPingTimeout,
           int64_t pingInterval);
  ~TPingThr() override;

  // Makes the thread and starts it.
  static std::unique_ptr<TPingThr> Create(IQuillonObject* owner, const TRequestMetadata& login, std::u16string url,
                                          int64_t onlyPingTimeout, int64_t pingInterval);

  std::u16string_view ClassName() const override { return u"TPingThr"; }

  void SetKeepConnection(bool on);
  bool KeepConnection() const { return keepConnection_.load(); }
  // The tick count of the client's last request (the owner calls it for every request).
  void SetLastActionTickCount(uint64_t tick);
  void SetForceDisconnectByInactivity(bool on) { forceDisconnectByInactivity_ = on; }
  bool ForceDisconnectByInactivity() const { return forceDisconnectByInactivity_.load(); }
  int64_t PingInterval() const { return pingInterval_; }
  // Sets the stop event and ends a ping in flight; the thread then ends without another ping.
  void Stop();
  // Pings sent (requests, not sends).
  int PingCount() const { return pings_.load(); }

 protected:
  void Execute() override;
  // The stop event: manual-reset, not set.
  HANDLE MakeProgressEvent() override;

 private:
  HRESULT Ping(int& sends);
  bool ShouldDisconnectByInactivity();
  bool SendPingRequest(int& sends);
  HRESULT ReadServerResponse();
  void DoOnError(HRESULT code);
  bool WaitForNextPing(DWORD milliseconds);
  bool WaitForCancellation(DWORD milliseconds);
  bool ShouldCancel() { return WaitForCancellation(0); }
  void Log(const char16_t* operation, std::u16string_view text);

  int64_t pingInterval_;
  std::atomic<int64_t> onlyPingTimeout_;
  std::atomic<uint64_t> lastActionTickCount_;
  std::atomic<bool> keepConnection_{false};
  std::atomic<bool> forceDisconnectByInactivity_{false};
  std::atomic<int> pings_{0};
  TAsyncInvoker invoker_;
};
