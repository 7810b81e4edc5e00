// The customization-load benchmark's server side: the loopback protocol server, the transport's
// project API made in process and logged in, and the object model's server link over it with a
// login info, a user session of one project and that project in the process's project map, as a
// project connection leaves them. Everything runs in a fresh platform root removed at the end.
// Every failed step throws std::runtime_error naming it. One thread drives it.
#pragma once

#include <memory>
#include <string>

#include "connection/server_link.h"
#include "ferrant_api.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"
#include "support/server/protocol_server.h"

namespace custbench {

// Throws std::runtime_error naming the step when hr failed.
void RequireOk(HRESULT hr, const char* step);

class BenchLink {
 public:
  BenchLink();
  ~BenchLink();
  BenchLink(const BenchLink&) = delete;
  BenchLink& operator=(const BenchLink&) = delete;

  kxtest::ProtocolServer& Server() { return *server_; }
  CRemApiLinkXPtr& Link() { return link_; }
  const CBstr& ProjectKey() const { return projectKey_; }

  // The answer of a server function called with GenericFRecCall and an empty request.
  std::u16string Fetch(const char16_t* function);

 private:
  struct PlatformRoot;
  std::unique_ptr<PlatformRoot> root_;
  std::unique_ptr<kxtest::ProtocolServer> server_;
  CComPtr<IKxServerApi4> api_;
  CRemApiLinkXPtr link_;
  CBstr projectKey_;
};

}  // namespace custbench
