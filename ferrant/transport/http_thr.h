// THttpThr: the worker of an ordinary server call. Adds to the general worker what the waiting
// caller needs: the progress event set by every progress packet with a text, the queue of those
// texts (the worker reads on while the caller wakes: a final packet read in the same chunk ends
// the call before the caller looks, and the progress before it must still reach the caller), and
// the call's traffic statistics.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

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

  TFunctionStatistics& Statistics() { return statistics_; }
  // Progress packets seen with a text (each set the progress event once).
  int ProgressSignals() const { return progressSignals_.load(); }
  // The progress texts not yet taken, oldest first.
  std::vector<std::u16string> TakeProgressTexts();

 protected:
  void Traffic(int64_t bytes) override;
  void SignalProgress() override;
  void RequestCompleteHook() override;
  void AttemptStarting() override;

  TFunctionStatistics& statistics_;

 private:
  std::mutex progressLock_;
  std::vector<std::u16string> progressTexts_;  // under progressLock_
  std::atomic<int> progressSignals_{0};
};
