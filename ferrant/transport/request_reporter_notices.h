// The request-reporter notices of an exchange: a request going out to the server and its
// response having come back. They go from the worker thread to every sink of the transport
// object's event point that also answers IRequestReporter; the other sinks are left alone.
#pragma once

#include <vector>

#include "ferrant_api.h"
#include "kx/com/comptr.h"
#include "transport/request_metadata.h"

struct IQuillonObject;

enum class TRequestReporterNotice { SendingRequest, ReceivedResponse };

// OnSendingRequestToServer or OnReceivedResponseFromServer with the request's login session id,
// project session id, request id and request type. A sink that fails is skipped; never raises.
void FireRequestReporterNotice(IQuillonObject& owner, TRequestReporterNotice notice,
                               const TRequestMetadata& metadata) noexcept;

// Calls `notify` with each of the sinks that also answers IRequestReporter; a sink that fails is
// skipped and the others still notified.
template <class Notify>
void ForEachRequestReporter(const std::vector<CComPtr<IUnknown>>& sinks, const Notify& notify) noexcept {
  for (const CComPtr<IUnknown>& sink : sinks) {
    try {
      CComPtr<IRequestReporter> reporter = sink.try_as<IRequestReporter>();
      if (reporter) notify(*reporter);
    } catch (...) {
      // A failing sink is skipped.
    }
  }
}
