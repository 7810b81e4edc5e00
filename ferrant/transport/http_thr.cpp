#include "transport/http_thr.h"

#include <algorithm>

#include "kx/sync.h"
#include "support/logger.h"
#include "transport/quillon_statistics.h"

THttpThr::THttpThr(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata,
                   std::u16string requestText, std::u16string url, TAdvHttp* component)
    : TGeneralHttpThr(owner, flags, metadata, std::move(requestText), std::move(url), component),
      statistics_(owner->GetStatistics().Lookup(metadata.RequestType)) {
  statistics_.Reset();
}

THttpThr::~THttpThr() {
  if (Started() && !finished_) Cancel();
  readersGone_.notify_all();  // a worker parked for readers sees the cancel
  StopAndJoin();
}

std::unique_ptr<THttpThr> THttpThr::Create(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata,
                                           std::u16string requestText, std::u16string url, TAdvHttp* component,
                                           TReusableThread* runner) {
  auto worker = std::make_unique<THttpThr>(owner, flags, metadata, std::move(requestText), std::move(url), component);
  worker->Start(runner);
  return worker;
}

void THttpThr::IncrementReaders() {
  std::lock_guard lock(readersLock_);
  ++readers_;
}

void THttpThr::DecrementReaders() {
  {
    std::lock_guard lock(readersLock_);
    if (readers_ > 0) --readers_;
  }
  readersGone_.notify_all();
}

int THttpThr::Readers() const {
  std::lock_guard lock(readersLock_);
  return readers_;
}

void THttpThr::PacketCompleted() {
  // A handshake with the reading caller, not a time-out: it waits in real time, off the clock.
  std::unique_lock lock(readersLock_);
  readersGone_.wait(lock, [this] { return readers_ == 0 || terminated_.load(); });
}

void THttpThr::Traffic(int64_t bytes) {
  waitedTime_ = 0;
  statistics_.UpdateTraffic(TFunctionStatistics::Received, bytesTotal_.load(), static_cast<uint64_t>(std::max<int64_t>(bytes, 0)));
}

void THttpThr::SignalProgress() {
  if (parser_.Packet().payload.empty()) return;
  ++progressSignals_;
  if (!SetEvent(progressEvent_)) LogError(u"THttpThr.SignalAboutProgress failed");
}

void THttpThr::RequestCompleteHook() { statistics_.CloseCall(); }

void THttpThr::AttemptStarting() { statistics_.Reset(); }
