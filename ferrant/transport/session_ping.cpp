// TQuillonComObject: control of the keep-alive ping thread.
#include "support/logger.h"
#include "transport/ping_thr.h"
#include "transport/quillon_com_object.h"

bool TQuillonComObject::HasPingThread() const {
  std::lock_guard hold(pingLock_);
  return static_cast<bool>(pingThread_);
}

// False without a thread as well as with one whose flag is off; HasPingThread tells the two apart.
bool TQuillonComObject::PingThreadKeepsConnection() const {
  std::lock_guard hold(pingLock_);
  return pingThread_ && pingThread_->KeepConnection();
}

int64_t TQuillonComObject::PingThreadInterval() const {
  std::lock_guard hold(pingLock_);
  return pingThread_ ? pingThread_->PingInterval() : 0;
}

// The thread is created and set up outside pingLock_ and stored when it is ready. Call
// FreePingThread first, as AdoptLoginSession does, because the assignment replaces an existing
// thread without the Stop and WaitFor steps.
void TQuillonComObject::StartPingThread(const TRequestMetadata& loginMetadata) {
  std::unique_ptr<TPingThr> thread =
      TPingThr::Create(this, loginMetadata, EntryUrl(), onlyPingTimeout_.load(), pingInterval_.load());
  thread->SetLastActionTickCount(static_cast<uint64_t>(lastActionTick_.load()));
  std::lock_guard hold(pingLock_);
  pingThread_ = std::move(thread);
}

// Moves the thread out of the field under the lock and stops it without the lock, so other methods
// that take pingLock_ do not block during the wait and a second call finds nothing to free.
void TQuillonComObject::FreePingThread() noexcept {
  try {
    LogDebug(u"[TQuillonComObject.FreePingThread]");
    std::unique_ptr<TPingThr> thread;
    {
      std::lock_guard hold(pingLock_);
      thread = std::move(pingThread_);
    }
    if (!thread) return;
    thread->SetKeepConnection(false);
    thread->SetForceDisconnectByInactivity(true);
    LogDebug(u"[TQuillonComObject.FreePingThread] fPingThread.Stop");
    // The stop has to be requested before the unlimited wait, and the thread object is destroyed
    // after that wait.
    thread->Stop();
    LogDebug(u"[TQuillonComObject.FreePingThread] fPingThread.WaitFor");
    thread->WaitFor(INFINITE);
    LogDebug(u"[TQuillonComObject.FreePingThread] fPingThread.Free");
    thread.reset();
  } catch (const std::exception& error) {
    LogException(std::u16string(ClassName()) + u".FreePingThread failed: ", error);
  } catch (...) {
    LogError(std::u16string(ClassName()) + u".FreePingThread failed: ");
  }
}

// Without a thread the value is dropped, so callers also store it in keepConnection_.
void TQuillonComObject::SetPingKeepConnection(bool on) {
  std::lock_guard hold(pingLock_);
  if (pingThread_) pingThread_->SetKeepConnection(on);
}

void TQuillonComObject::SetPingLastActionTick(int64_t tick) {
  std::lock_guard hold(pingLock_);
  if (pingThread_) pingThread_->SetLastActionTickCount(static_cast<uint64_t>(tick));
}
