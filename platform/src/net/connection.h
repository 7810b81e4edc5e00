// A connection handle: the server and port that requests under it talk to.
#pragma once

#include <memory>
#include <string>

#include "handles.h"

namespace kxnet {

class Session;

class Connection : public Handle {
 public:
  Connection(std::shared_ptr<Session> owner, std::u16string server_name, INTERNET_PORT server_port)
      : Handle(WINHTTP_HANDLE_TYPE_CONNECT), session(std::move(owner)), server(std::move(server_name)),
        port(server_port) {}

  const std::shared_ptr<Session> session;
  const std::u16string server;
  const INTERNET_PORT port;  // INTERNET_DEFAULT_PORT: the scheme's own
};

}  // namespace kxnet
