// THTTPThreadFactory: makes the worker of one call. The plain factory makes an ordinary worker;
// the file-transfer factory makes a transfer worker instead. The worker is started.
#pragma once

#include <memory>
#include <string>

#include "transport/http_thr.h"

class THTTPThreadFactory {
 public:
  virtual ~THTTPThreadFactory() = default;
  virtual std::unique_ptr<THttpThr> CreateWorker(IQuillonObject* owner, TAdvHttp* component, uint16_t flags,
                                                 const TRequestMetadata& metadata, std::u16string requestText,
                                                 std::u16string url) {
    return THttpThr::Create(owner, flags, metadata, std::move(requestText), std::move(url), component);
  }
};
