/*
 * Collects the notices that transport code raises and lets a test read them or wait for them. The
 * Do methods build a Notice and hand it to Record, which stamps the calling thread, appends under
 * the lock and wakes WaitForNotices. The same lock guards the cookie text and header lines, and
 * the getters return copies, so a test can look while worker threads are still running.
 */
#include "fake_quillon_object.h"

#include "transport/quillon_notices.h"

namespace kxtest {

FakeQuillonObject::FakeQuillonObject() {
  properties_.TimeOuts = {u"CONNECTION_TIMEOUT=120", u"EXCEL_REPORT_CONNECTION_TIMEOUT=240", u"SHORT_TIMEOUT=5"};
  properties_.UserAgent = u"kxtest agent";
  properties_.Proxy.BypassProxy();
}

HRESULT FakeQuillonObject::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == KxIidOf<IQuillonObject>()) {
    *object = static_cast<IQuillonObject*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeQuillonObject::Release() {
  // Owned by the test: never deletes itself.
  return --references_;
}

// The thread id is overwritten here, so this must run on the thread that raised the notice.
// Waiters are woken after the lock is released and need not block on it.
void FakeQuillonObject::Record(Notice notice) {
  notice.threadId = GetCurrentThreadId();
  {
    std::lock_guard lock(lock_);
    notices_.push_back(std::move(notice));
  }
  changed_.notify_all();
}

void FakeQuillonObject::DoOnProgress(std::u16string_view message, int current, IUnknown*, int) {
  Record({Notice::Progress, std::u16string(message), current});
}

// A result that comes after the disconnect is dropped without a notice. The lock must be released
// before the calls below, because Record takes the same non-recursive mutex. For a disconnect
// code, Disconnected is recorded before FuncFinished.
void FakeQuillonObject::DoFuncFinished(HRESULT code, IUnknown*) {
  {
    std::lock_guard lock(lock_);
    if (disconnected_) return;
    lastResultCode_ = code;
  }
  if (IsDisconnectCode(code)) DoOnDisconnected();
  Record({Notice::FuncFinished, {}, code});
}

void FakeQuillonObject::DoOnServerProgress(int time, std::u16string_view message, IUnknown*) {
  Record({Notice::ServerProgress, std::u16string(message), time});
}

void FakeQuillonObject::DoOnMessage(std::u16string_view message) { Record({Notice::Message, std::u16string(message), 0}); }

void FakeQuillonObject::DoOnDisconnected() {
  disconnected_ = true;
  Record({Notice::Disconnected, {}, 0});
}

void FakeQuillonObject::SetCookieFromHeadersToStore(const std::vector<std::u16string>& headerLines) {
  std::lock_guard lock(lock_);
  headerLines_ = headerLines;
}

std::u16string FakeQuillonObject::GetCookieFromStore() {
  std::lock_guard lock(lock_);
  return cookieText_;
}

void FakeQuillonObject::SetCookieText(std::u16string text) {
  std::lock_guard lock(lock_);
  cookieText_ = std::move(text);
}

std::vector<std::u16string> FakeQuillonObject::ReceivedHeaderLines() const {
  std::lock_guard lock(lock_);
  return headerLines_;
}

std::vector<Notice> FakeQuillonObject::Notices() const {
  std::lock_guard lock(lock_);
  return notices_;
}

std::vector<Notice> FakeQuillonObject::NoticesOf(Notice::Kind kind) const {
  std::vector<Notice> out;
  for (const Notice& notice : Notices())
    if (notice.kind == kind) out.push_back(notice);
  return out;
}

// Counts the notices kept since construction, so those that came before the call count too.
// Returns false if the count is not reached in time.
bool FakeQuillonObject::WaitForNotices(Notice::Kind kind, size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(lock_);
  return changed_.wait_for(lock, timeout, [&] {
    size_t n = 0;
    for (const Notice& notice : notices_) n += notice.kind == kind ? 1 : 0;
    return n >= count;
  });
}

}  // namespace kxtest
