// A recording wrapper around the real transport: while a RecordingTransport lives, the class
// JWebRemApiLink is registered in process to a factory whose objects each wrap a real
// JWebRemApiLink made by the transport module, and note every member that reaches them, in order,
// before passing the call on unchanged (server functions included). Code under test that creates
// the transport by class id gets a wrapper without knowing it.
//
//   kxtest::RecordingTransport recording(transportModule);
//   ... connection.InitConnectionEx(address) ...
//   EXPECT_EQ(recording.CallsAmong({u"SetProxy", u"ApplyCookie"}), ...);
//
// A member noted with its arguments where they say what the call did: PingToServer as
// "PingToServer:" followed by its request, SetLoginMode as "SetLoginMode:<forceSSL>,<port>"
// (forceSSL -1 or 0). The connection-point container is the real
// transport's. Thread-safe: the transport's worker threads may call while the test reads.
#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kx/module.h"
#include "kx/windows.h"

namespace kxtest {

class RecordingTransport {
 public:
  // transportModule: the loaded transport module whose class object makes the real objects.
  explicit RecordingTransport(HMODULE transportModule);
  ~RecordingTransport();  // revokes the registration
  RecordingTransport(const RecordingTransport&) = delete;
  RecordingTransport& operator=(const RecordingTransport&) = delete;

  // Every noted member of every wrapper made, in order.
  std::vector<std::u16string> Calls() const;
  // Those among the given names (a PingToServer note counts as "PingToServer").
  std::vector<std::u16string> CallsAmong(std::initializer_list<std::u16string> names) const;
  // How many wrappers the factory made.
  int ObjectsMade() const;

  struct Log {
    mutable std::mutex lock;
    std::vector<std::u16string> calls;
    int objects = 0;
    void Note(std::u16string call);
  };

 private:
  std::shared_ptr<Log> log_;
  DWORD cookie_ = 0;
};

}  // namespace kxtest
