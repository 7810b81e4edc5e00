// The sample server's login sessions: an id and a random key per login, the connected project,
// and the time of the last request. Bounded: a session idle longer than the idle limit is
// forgotten, and no more than the session limit are open at once. Safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kxsample {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

struct Session {
  int32_t id = -1;
  std::string key{};       // 32 upper-case hexadecimal digits
  std::string userName{};
  int32_t projectSessionId = -1;
  std::string domainName{};
  std::string projectName{};
};

class SessionTable {
 public:
  SessionTable(size_t limit, std::chrono::milliseconds idleLimit, SteadyClock now);

  // A new session; nullopt when the limit is reached after idle sessions were forgotten.
  std::optional<Session> Open(const std::string& userName);
  // The live session with this id and key, its last request stamped now; nullopt otherwise.
  std::optional<Session> Touch(long long id, const std::string& key);
  // Forgets the session; false when it was not live.
  bool Close(long long id, const std::string& key);
  // Records the connected project (project session id -1: none); false when not live.
  bool SetProject(long long id, const std::string& key, int32_t projectSessionId,
                  const std::string& domainName, const std::string& projectName);
  size_t Count() const;

 private:
  struct Entry {
    Session session;
    std::chrono::steady_clock::time_point lastRequest;
  };
  // The entry of a live session (idle ones are forgotten on the way); null otherwise.
  Entry* Find(long long id, const std::string& key);
  void ForgetIdle();
  bool IsIdle(const Entry& entry) const;

  const size_t limit_;
  const std::chrono::milliseconds idleLimit_;
  const SteadyClock now_;
  mutable std::mutex mutex_;
  std::map<int32_t, Entry> sessions_;
};

// A random positive 31-bit number from the system's random source.
int32_t RandomPositiveId();

}  // namespace kxsample
