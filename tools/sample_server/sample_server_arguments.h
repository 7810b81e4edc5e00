// The command line of kx_sample_server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kxsample {

inline constexpr const char* kPasswordVariable = "KX_SAMPLE_PASSWORD";

inline constexpr const char* kUsage =
    "usage: kx_sample_server [--port N] [--tls [--ca-out FILE]] [--password TEXT]\n"
    "  Serves a small in-memory site on 127.0.0.1 for the example client; user \"demo\".\n"
    "  --port N         listen on port N (0, the default: a free port the system chooses)\n"
    "  --tls            HTTPS with a certificate of a CA made for this run\n"
    "  --ca-out FILE    write that CA's certificate (PEM) to FILE, for clients to trust\n"
    "  --password TEXT  the demo user's password; without it, KX_SAMPLE_PASSWORD is read\n"
    "  Prints \"listening on 127.0.0.1:<port>\" and serves until its input closes or SIGTERM.\n";

struct SampleServerArguments {
  uint16_t port = 0;
  bool tls = false;
  std::string caOut{};
  std::string password{};
  bool help = false;
  std::string error{};  // not empty: the command line is refused, for this reason
};

// The arguments after the program name; environment(name) gives a variable or null.
SampleServerArguments ParseSampleServerArguments(const std::vector<std::string>& arguments,
                                                 const std::function<const char*(const char*)>& environment);

}  // namespace kxsample
