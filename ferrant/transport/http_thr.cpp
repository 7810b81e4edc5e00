/*
 * Connects the general worker's hooks to the waiting caller and to the call statistics. The worker
 * thread queues each progress text and then sets an event; the caller wakes and takes the whole
 * queue under the same lock. Received bytes go to a statistics entry chosen by request type, which
 * is reset for each attempt and closed when the request completes.
 */
#include "transport/http_thr.h"

#include <algorithm>
#include <utility>

#include "kx/codepage.h"
#include "kx/sync.h"
#include "support/logger.h"
#include "transport/quillon_statistics.h"

THttpThr::THttpThr(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata,
                   std::u16string requestText, std::u16string url, TAdvHttp* component)
    : TGeneralHttpThr(owner, flags, metadata, std::move(requestText), std::move(url), component),
      statistics_(owner->GetStatistics().Lookup(metadata.RequestType)) {
  statistics_.Reset();
}

// The thread is joined here, not left to the base class, because it uses this class's overrides,
// lock and queue, which are gone once this destructor ends.
THttpThr::~THttpThr() {
  if (Started() && !finished_) Cancel();
  StopAndJoin();
}

std::unique_ptr<THttpThr> THttpThr::Create(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata,
                                           std::u16string requestText, std::u16string url, TAdvHttp* component,
                                           TReusableThread* runner) {
  auto worker = std::make_unique<THttpThr>(owner, flags, metadata, std::move(requestText), std::move(url), component);
  worker->Start(runner);
  return worker;
}

void THttpThr::Traffic(int64_t bytes) {
  // Arriving traffic restarts the count of waited time.
  waitedTime_ = 0;
  statistics_.UpdateTraffic(TFunctionStatistics::Received, bytesTotal_.load(), static_cast<uint64_t>(std::max<int64_t>(bytes, 0)));
}

void THttpThr::SignalProgress() {
  if (parser_.Packet().payload.empty()) return;
  {
    std::lock_guard lock(progressLock_);
    progressTexts_.push_back(KxFromUtf8(parser_.Packet().payload));
  }
  ++progressSignals_;
  // Set after the text is queued, so a caller woken by the event finds it.
  if (!SetEvent(progressEvent_)) LogError(u"THttpThr.SignalAboutProgress failed");
}

std::vector<std::u16string> THttpThr::TakeProgressTexts() {
  std::lock_guard lock(progressLock_);
  return std::exchange(progressTexts_, {});
}

void THttpThr::RequestCompleteHook() { statistics_.CloseCall(); }

void THttpThr::AttemptStarting() { statistics_.Reset(); }
