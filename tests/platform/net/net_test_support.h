// Helpers for the HTTP layer's tests: owned handles, one whole exchange, and a recorder of
// status notifications.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/lasterror.h"
#include "kx/winhttp.h"
#include "support/server/test_server.h"

namespace nettest {

class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HINTERNET handle) : handle_(handle) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle& operator=(HINTERNET handle) {
    Reset();
    handle_ = handle;
    return *this;
  }
  void Reset() {
    if (handle_) WinHttpCloseHandle(handle_);
    handle_ = nullptr;
  }
  HINTERNET Release() {
    HINTERNET handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_ = nullptr;
};

// A session (no proxy), a connection to the test server and one request on it.
struct Client {
  explicit Client(const kxtest::TestServer& server, const char16_t* verb = u"GET", const char16_t* path = u"/",
                  DWORD flags = 0);
  OwnedHandle session;
  OwnedHandle connection;
  OwnedHandle request;
};

struct Answer {
  DWORD status = 0;
  std::string body;
  DWORD error = 0;  // the first failing call's error, 0 when all succeeded
};

// Sends (with the optional body), receives and reads the whole body.
Answer Exchange(HINTERNET request, const std::string& body = {});
// Reads the rest of the body with WinHttpQueryDataAvailable / WinHttpReadData.
bool ReadAll(HINTERNET request, std::string& body, DWORD& error);
DWORD StatusOf(HINTERNET request);
std::u16string QueryText(HINTERNET request, DWORD level, const char16_t* name = nullptr);

// Records every notification with the text or number that came with it.
struct Notification {
  DWORD status;
  std::u16string text;
  DWORD number;
};
class Recorder {
 public:
  static void Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length);
  std::vector<Notification> Take();
  std::vector<DWORD> Statuses();

 private:
  std::mutex mutex_;
  std::vector<Notification> seen_;
};

inline std::u16string U16(const std::string& text) { return KxFromUtf8(text); }

}  // namespace nettest
