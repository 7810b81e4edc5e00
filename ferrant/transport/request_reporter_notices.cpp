#include "transport/request_reporter_notices.h"

#include <vector>

#include "ferrant_api.h"
#include "kx/bstr.h"
#include "kx/com/comptr.h"
#include "kx/com/ocidl.h"
#include "transport/quillon_object.h"

namespace {

// The sinks advised at this moment, each referenced, read through the point's enumerator.
std::vector<CComPtr<IUnknown>> AdvisedSinks(IQuillonObject& owner) {
  std::vector<CComPtr<IUnknown>> sinks;
  CComPtr<IConnectionPoint> point;
  point.Attach(owner.GetEventConnectionPoint());
  if (!point) return sinks;
  CComPtr<IEnumConnections> connections;
  if (FAILED(point->EnumConnections(&connections)) || !connections) return sinks;
  CONNECTDATA data{};
  ULONG fetched = 0;
  while (connections->Next(1, &data, &fetched) == S_OK && fetched == 1) {
    CComPtr<IUnknown> sink;
    sink.Attach(data.pUnk);  // Next handed out a reference
    if (sink) sinks.push_back(std::move(sink));
    data = {};
  }
  return sinks;
}

class SysString {
 public:
  explicit SysString(const std::u16string& text)
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~SysString() { SysFreeString(text_); }
  SysString(const SysString&) = delete;
  SysString& operator=(const SysString&) = delete;
  operator BSTR() const { return text_; }

 private:
  BSTR text_;
};

}  // namespace

void FireRequestReporterNotice(IQuillonObject& owner, TRequestReporterNotice notice,
                               const TRequestMetadata& metadata) noexcept {
  std::vector<CComPtr<IUnknown>> sinks;
  try {
    sinks = AdvisedSinks(owner);
  } catch (...) {
    return;
  }
  for (const CComPtr<IUnknown>& sink : sinks) {
    try {
      CComPtr<IRequestReporter> reporter = sink.try_as<IRequestReporter>();
      if (!reporter) continue;
      const SysString requestId(metadata.RequestId);
      const SysString requestType(metadata.RequestType);
      if (notice == TRequestReporterNotice::SendingRequest)
        reporter->OnSendingRequestToServer(metadata.LoginSessionId, metadata.ProjectSessionId, requestId, requestType);
      else
        reporter->OnReceivedResponseFromServer(metadata.LoginSessionId, metadata.ProjectSessionId, requestId,
                                               requestType);
    } catch (...) {
      // A failing sink is skipped.
    }
  }
}
