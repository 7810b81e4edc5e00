/*
 * Takes a snapshot of the owner's advised sinks and passes one request event to those that are
 * request reporters; if the snapshot fails, nobody is notified.
 */
#include "transport/request_reporter_notices.h"

#include "kx/com/combstr.h"
#include "transport/advised_sinks.h"
#include "transport/quillon_object.h"

void FireRequestReporterNotice(IQuillonObject& owner, TRequestReporterNotice notice,
                               const TRequestMetadata& metadata) noexcept {
  std::vector<CComPtr<IUnknown>> sinks;
  try {
    CComPtr<IConnectionPoint> point;
    // Attach adopts the reference the getter already added, so it is released exactly once.
    point.Attach(owner.GetEventConnectionPoint());
    sinks = KxAdvisedSinks(point.get());
  } catch (...) {
    return;
  }
  ForEachRequestReporter(sinks, [&](IRequestReporter& reporter) {
    // Built inside the callback, so a failure here is caught by the per-sink guard.
    const CComBSTR requestId(metadata.RequestId);
    const CComBSTR requestType(metadata.RequestType);
    if (notice == TRequestReporterNotice::SendingRequest)
      reporter.OnSendingRequestToServer(metadata.LoginSessionId, metadata.ProjectSessionId, requestId, requestType);
    else
      reporter.OnReceivedResponseFromServer(metadata.LoginSessionId, metadata.ProjectSessionId, requestId,
                                            requestType);
  });
}
