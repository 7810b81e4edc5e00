/*
 * Issues login sessions and finds them again by id and key, under one mutex. Open makes room by
 * dropping idle sessions before it applies the limit. Touch, Close and SetProject all go through
 * Find, which drops an idle session when it meets one. Time comes from the injected clock, so
 * expiry follows whatever clock the table was given.
 */
#include "session_table.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kxsample {

namespace {

// Throws rather than let a caller go on with bytes that were not filled.
void RandomBytes(unsigned char* out, int n) {
  if (RAND_bytes(out, n) != 1) throw std::runtime_error("the system's random source failed");
}

std::string RandomKey() {
  unsigned char bytes[16];
  RandomBytes(bytes, sizeof bytes);
  static const char digits[] = "0123456789ABCDEF";
  std::string key;
  for (const unsigned char b : bytes) {
    // High half first: the byte 0x3F becomes "3F", so 16 bytes give 32 digits.
    key += digits[b >> 4];
    key += digits[b & 15];
  }
  return key;
}

// CRYPTO_memcmp takes the same time wherever the keys differ. The sizes must match first, because
// it reads a.size() bytes from both.
bool SameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

int32_t RandomPositiveId() {
  for (;;) {
    unsigned char bytes[4];
    RandomBytes(bytes, sizeof bytes);
    // The mask clears the sign bit so the value fits int32_t; 0x80000000 becomes 0 and is drawn
    // again.
    const uint32_t value = (uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
                            uint32_t{bytes[3]}) & 0x7FFFFFFFu;
    if (value != 0) return static_cast<int32_t>(value);
  }
}

SessionTable::SessionTable(size_t limit, std::chrono::milliseconds idleLimit, SteadyClock now)
    : limit_(limit), idleLimit_(idleLimit), now_(now ? std::move(now) : SteadyClock(std::chrono::steady_clock::now)) {}

// A session idle for exactly the limit is still live.
bool SessionTable::IsIdle(const Entry& entry) const { return now_() - entry.lastRequest > idleLimit_; }

void SessionTable::ForgetIdle() {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    it = IsIdle(it->second) ? sessions_.erase(it) : std::next(it);
  }
}

// The caller must hold mutex_ and use the pointer only while holding it.
SessionTable::Entry* SessionTable::Find(long long id, const std::string& key) {
  // Checked before the cast, since 4294967297 would otherwise narrow to id 1.
  if (id <= 0 || id > INT32_MAX) return nullptr;
  auto it = sessions_.find(static_cast<int32_t>(id));
  if (it == sessions_.end()) return nullptr;
  if (IsIdle(it->second)) {
    sessions_.erase(it);
    return nullptr;
  }
  return SameKey(it->second.session.key, key) ? &it->second : nullptr;
}

std::optional<Session> SessionTable::Open(const std::string& userName) {
  std::lock_guard lock(mutex_);
  ForgetIdle();
  if (sessions_.size() >= limit_) return std::nullopt;
  Session session;
  do {
    // Drawn again while the id is taken, or the assignment below would overwrite another session.
    session.id = RandomPositiveId();
  } while (sessions_.count(session.id) != 0);
  session.key = RandomKey();
  session.userName = userName;
  sessions_[session.id] = Entry{session, now_()};
  return session;
}

std::optional<Session> SessionTable::Touch(long long id, const std::string& key) {
  std::lock_guard lock(mutex_);
  Entry* entry = Find(id, key);
  if (!entry) return std::nullopt;
  entry->lastRequest = now_();
  // A copy, so it stays usable after the lock is released.
  return entry->session;
}

bool SessionTable::Close(long long id, const std::string& key) {
  std::lock_guard lock(mutex_);
  Entry* entry = Find(id, key);
  if (!entry) return false;
  sessions_.erase(entry->session.id);
  return true;
}

// Does not renew the last request time; only Open and Touch set it.
bool SessionTable::SetProject(long long id, const std::string& key, int32_t projectSessionId,
                              const std::string& domainName, const std::string& projectName) {
  std::lock_guard lock(mutex_);
  Entry* entry = Find(id, key);
  if (!entry) return false;
  entry->session.projectSessionId = projectSessionId;
  entry->session.domainName = domainName;
  entry->session.projectName = projectName;
  return true;
}

size_t SessionTable::Count() const {
  std::lock_guard lock(mutex_);
  size_t live = 0;
  // Skips idle sessions without erasing them, as this method is const.
  for (const auto& [id, entry] : sessions_) live += IsIdle(entry) ? 0 : 1;
  return live;
}

}  // namespace kxsample
