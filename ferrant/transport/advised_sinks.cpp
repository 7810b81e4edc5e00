#include "transport/advised_sinks.h"

std::vector<CComPtr<IUnknown>> KxAdvisedSinks(IConnectionPoint* point) {
  std::vector<CComPtr<IUnknown>> sinks;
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
