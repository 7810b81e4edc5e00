// A transport object for the exchange, ping and invoker tests: implements the internal interface
// with real properties and statistics, keeps a cookie text, and records every notice with the
// thread it arrived on. Stands in for the transport object, which the threads only reach through
// this interface.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "kx/thread.h"
#include "transport/cert_callbacks.h"
#include "transport/quillon_object.h"
#include "transport/quillon_object_properties.h"
#include "transport/quillon_statistics.h"

namespace kxtest {

struct Notice {
  enum Kind { Progress, FuncFinished, ServerProgress, Message, Disconnected } kind;
  std::u16string text;
  int64_t number = 0;  // current, code or time
  DWORD threadId = 0;
};

class FakeCertCallbacks : public TCertCallbacks {
 public:
  void SetCertContext(PCCERT_CONTEXT) override {}
  PCCERT_CONTEXT GetCertContext() override { return nullptr; }
  void SetIsCertApplied(bool applied) override { applied_ = applied; }
  bool GetIsCertApplied() override { return applied_; }
  void SetShowCertDialog(bool show) override { show_ = show; }
  bool GetShowCertDialog() override { return show_; }
  void SetCertKeys(const std::vector<uint8_t>&, const std::vector<uint8_t>&) override {}
  void GetCertKeys(std::vector<uint8_t>& serial, std::vector<uint8_t>& issuer) override {
    serial.clear();
    issuer.clear();
  }

 private:
  bool applied_ = false;
  bool show_ = false;
};

class FakeQuillonObject : public IQuillonObject {
 public:
  FakeQuillonObject();

  // IUnknown. The object is made on the stack or with new; tests check the count returns to 1.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override;
  ULONG References() const { return references_.load(); }

  void DoOnProgress(std::u16string_view message, int current, IUnknown* sink, int total) override;
  void DoFuncFinished(HRESULT code, IUnknown* sink) override;
  void DoFuncSuccess(IUnknown* sink) override { DoFuncFinished(0, sink); }
  void DoOnServerProgress(int time, std::u16string_view message, IUnknown* sink) override;
  void DoOnMessage(std::u16string_view message) override;
  void DoOnDisconnected() override;

  QuillonObjectProperties& GetProperties() override { return properties_; }
  TQuillonStatistics& GetStatistics() override { return statistics_; }
  IConnectionPoint* GetEventConnectionPoint() override { return nullptr; }
  TCertCallbacks& GetCertCallbacks() override { return certCallbacks_; }
  HWND GetOwnerWindow() override { return nullptr; }
  void SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines) override;
  std::u16string GetCookieFromStore() override;

  // Test controls.
  void SetCookieText(std::u16string text);
  std::vector<std::u16string> ReceivedHeaderLines() const;
  std::vector<Notice> Notices() const;
  std::vector<Notice> NoticesOf(Notice::Kind kind) const;
  // Waits (real time) until `count` notices of the kind arrived.
  bool WaitForNotices(Notice::Kind kind, size_t count, std::chrono::milliseconds timeout) const;
  bool Disconnected() const { return disconnected_.load(); }
  void Record(Notice notice);

 private:
  std::atomic<ULONG> references_{1};
  QuillonObjectProperties properties_;
  TQuillonStatistics statistics_;
  FakeCertCallbacks certCallbacks_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Notice> notices_;
  std::u16string cookieText_;
  std::vector<std::u16string> headerLines_;
  std::atomic<bool> disconnected_{false};
  HRESULT lastResultCode_ = 0;
};

}  // namespace kxtest
