// kx_sample_server: the sample server as a program. It serves until its standard input closes
// (so a script that started it through a pipe ends it by closing the pipe) or SIGTERM/SIGINT.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "sample_server.h"
#include "sample_server_arguments.h"
#include "support/server/test_pki.h"

namespace {

// Waits for the end of standard input or one of the signals in the blocked set.
void ServeUntilAsked(int signals) {
  pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
  char buffer[4096];
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[1].revents != 0) return;
    if (waits[0].revents != 0) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
  }
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> given(argv + 1, argv + argc);
  const kxsample::SampleServerArguments arguments =
      kxsample::ParseSampleServerArguments(given, [](const char* name) { return ::getenv(name); });
  if (arguments.help) {
    std::fputs(kxsample::kUsage, stdout);
    return 0;
  }
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "kx_sample_server: %s\n%s", arguments.error.c_str(), kxsample::kUsage);
    return 2;
  }

  // Blocked before any thread starts, so every thread inherits the mask and the signals
  // arrive only through the descriptor.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signals = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (signals < 0) {
    std::perror("kx_sample_server: signalfd");
    return 1;
  }

  try {
    kxsample::SampleServer server({.tls = arguments.tls, .port = arguments.port, .password = arguments.password});
    if (!arguments.caOut.empty() && !WriteFile(arguments.caOut, kxtest::TestPki::Get().CaPem())) {
      std::fprintf(stderr, "kx_sample_server: cannot write %s\n", arguments.caOut.c_str());
      return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    ServeUntilAsked(signals);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kx_sample_server: %s\n", e.what());
    return 1;
  }
  ::close(signals);
  return 0;
}
