// THttpThr: the worker of an ordinary server call. Adds to the general worker what the waiting
// caller needs: the progress event set by every progress packet with a text, the reader count
// that keeps the worker from overwriting a progress text the caller is reading, and the call's
// traffic statistics.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "transport/function_statistics.h"
#include "transport/general_http_thr.h"

class THttpThr : public TGeneralHttpThr {
 public:
  // Looks up and resets the function's statistics of the owner.
  THttpThr(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata, std::u16string requestText,
           std::u16string url, TAdvHttp* component);
  ~THttpThr() override;

  // Makes the worker and starts it (on the reusable thread when one is given and idle).
  static std::unique_ptr<THttpThr> Create(IQuillonObject* owner, uint16_t flags, const TRequestMetadata& metadata,
                                          std::u16string requestText, std::u16string url, TAdvHttp* component,
                                          TReusableThread* runner = nullptr);

  std::u16string_view ClassName() const override { return u"THttpThr"; }

  // The caller holds the progress text while the count is above 0.
  void IncrementReaders();
  void DecrementReaders();
  int Readers() const;
  TFunctionStatistics& Statistics() { return statistics_; }
  // Progress packets seen with a text (each set the progress event once).
  int ProgressSignals() const { return progressSignals_.load(); }

 protected:
  void PacketCompleted() override;
  void Traffic(int64_t bytes) override;
  void SignalProgress() override;
  void RequestCompleteHook() override;
  void AttemptStarting() override;

  TFunctionStatistics& statistics_;

 private:
  mutable std::mutex readersLock_;
  std::condition_variable readersGone_;
  int readers_ = 0;
  std::atomic<int> progressSignals_{0};
};
