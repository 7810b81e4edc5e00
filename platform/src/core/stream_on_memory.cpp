// The stream on a global-memory block. Clones share one backing (the block, its lock and whether
// the last stream frees it); each stream has its own seek pointer.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "kx/lasterror.h"
#include "kx/stream.h"

namespace {

// Reads, writes, seeks and resizes a global-memory block through the IStream interface.
// CreateStreamOnHGlobal checks or allocates the block and wraps it in a shared Backing, which
// Clone hands on to further streams. Calls that use the block's contents or a seek pointer hold
// the backing's lock, and the block's current size is the stream's length. The data pointer is
// fetched anew for each transfer, since a resize may move the block. GetHGlobalFromStream leads
// back from a stream to its handle.
constexpr ULONGLONG kMaxBlock = 0x7FFFFFFFu;  // streams on memory stay addressable by 32-bit counts

// Private to this code: answering to it proves that a stream is a MemoryStream, which
// GetHGlobalFromStream must know before it casts.
inline constexpr IID kIidMemoryStream = {0x6f1f3c1a, 0x52d4, 0x4b8e, {0x9a, 0x30, 0x11, 0x7e, 0x2c, 0x5b, 0x90, 0x4d}};

struct Backing {
  Backing(HGLOBAL block, bool freeAtEnd) : memory(block), freeOnRelease(freeAtEnd) {}
  ~Backing() {
    if (freeOnRelease) GlobalFree(memory);
  }
  std::mutex lock;
  HGLOBAL memory;
  bool freeOnRelease;
};

class MemoryStream final : public IStream {
 public:
  explicit MemoryStream(std::shared_ptr<Backing> backing, ULONGLONG position = 0)
      : backing_(std::move(backing)), position_(position) {}

  // Needs no lock, because the handle is never reassigned after construction.
  HGLOBAL Memory() const { return backing_->memory; }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream || iid == kIidMemoryStream) {
      *out = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return references_.fetch_add(1) + 1; }
  ULONG Release() override {
    // The count is taken from the subtraction's own result; reading it again could see another
    // thread's change, or a deleted object.
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

  // Reading at or past the end succeeds with zero bytes. With size 10 and position 8, a request
  // for 5 bytes takes 2 and leaves the position at 10.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> guard(backing_->lock);
    const ULONGLONG size = GlobalSize(backing_->memory);
    ULONG taken = 0;
    // Also keeps the subtraction below from wrapping when the position lies past the end.
    if (position_ < size) {
      const ULONGLONG left = size - position_;
      taken = left < count ? static_cast<ULONG>(left) : count;
      const BYTE* data = static_cast<const BYTE*>(GlobalLock(backing_->memory));
      if (!data) return STG_E_INVALIDPOINTER;
      std::memcpy(buffer, data + position_, taken);
      GlobalUnlock(backing_->memory);
    }
    position_ += taken;
    if (read) *read = taken;
    return S_OK;
  }

  // Stores all the bytes or none, and moves the position only on success. With size 10 and
  // position 12, writing 4 bytes grows the block to 16, and the gap at 10 and 11 reads as zeros.
  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    // Returning here keeps an empty write past the end from growing the block.
    if (count == 0) return S_OK;
    std::lock_guard<std::mutex> guard(backing_->lock);
    const ULONGLONG end = position_ + count;
    if (end > kMaxBlock) return STG_E_MEDIUMFULL;
    if (end > GlobalSize(backing_->memory)) {
      HRESULT hr = Resize(end);
      if (FAILED(hr)) return hr;
    }
    // Must follow the resize, which may have moved the data.
    BYTE* data = static_cast<BYTE*>(GlobalLock(backing_->memory));
    if (!data) return STG_E_INVALIDPOINTER;
    std::memcpy(data + position_, buffer, count);
    GlobalUnlock(backing_->memory);
    position_ = end;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::lock_guard<std::mutex> guard(backing_->lock);
    LONGLONG base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(GlobalSize(backing_->memory)); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Before the start is an error; past the end is allowed (a later write grows the stream).
    if (move.QuadPart < -base) return STG_E_SEEKERROR;
    // Both limits are tested against base before adding, so the sum cannot overflow. From the end
    // of a 100-byte block, a move of -30 gives position 70. A refused move leaves the position
    // alone.
    if (move.QuadPart > static_cast<LONGLONG>(kMaxBlock) - base) return STG_E_SEEKERROR;
    position_ = static_cast<ULONGLONG>(base + move.QuadPart);
    if (position) position->QuadPart = position_;
    return S_OK;
  }

  // Seek pointers stay where they are, in clones too. One left past a shortened end reads nothing
  // until the stream grows again.
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (size.QuadPart > kMaxBlock) return STG_E_MEDIUMFULL;
    std::lock_guard<std::mutex> guard(backing_->lock);
    return Resize(size.QuadPart);
  }

  // Copies from this stream's position in chunks, until count is reached or the data ends, so a
  // count beyond the length is fine. Copying 10000 bytes takes chunks of 4096, 4096 and 1808.
  HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (read) read->QuadPart = 0;
    if (written) written->QuadPart = 0;
    if (!target) return STG_E_INVALIDPOINTER;
    ULONGLONG done = 0;
    ULONGLONG stored = 0;
    BYTE chunk[4096];
    while (done < count.QuadPart) {
      const ULONGLONG left = count.QuadPart - done;
      ULONG got = 0;
      HRESULT hr = Read(chunk, left < sizeof(chunk) ? static_cast<ULONG>(left) : sizeof(chunk), &got);
      if (FAILED(hr)) return hr;
      if (got == 0) break;
      done += got;
      ULONG put = 0;
      // No lock is held here. The target may be a clone on the same backing, whose Write takes
      // that same non-recursive mutex.
      hr = target->Write(chunk, got, &put);
      stored += put;
      // The totals are updated before the result is tested, so a failed write still reports how
      // far the copy got.
      if (read) read->QuadPart = done;
      if (written) written->QuadPart = stored;
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  HRESULT Commit(DWORD) override { return S_OK; }  // memory has nothing to flush
  HRESULT Revert() override { return S_OK; }       // and no transaction to undo
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    if (flags > (STATFLAG_NONAME | STATFLAG_NOOPEN)) return STG_E_INVALIDFLAG;
    // Zeroing leaves the name null whatever the flags ask, so the caller has no name to free.
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    std::lock_guard<std::mutex> guard(backing_->lock);
    stat->cbSize.QuadPart = GlobalSize(backing_->memory);
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }

  // The clone starts at this stream's position and moves on its own from then on, but a write or
  // resize through either is seen by both.
  HRESULT Clone(IStream** copy) override {
    if (!copy) return STG_E_INVALIDPOINTER;
    *copy = nullptr;
    ULONGLONG position = 0;
    {
      std::lock_guard<std::mutex> guard(backing_->lock);
      position = position_;
    }
    auto* clone = new (std::nothrow) MemoryStream(backing_, position);
    if (!clone) return E_OUTOFMEMORY;
    *copy = clone;
    return S_OK;
  }

 private:
  // Private, so that streams end through Release and not by a direct delete or as locals.
  ~MemoryStream() = default;

  // Called under the backing's lock.
  HRESULT Resize(ULONGLONG size) {
    if (!GlobalReAlloc(backing_->memory, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT)) return E_OUTOFMEMORY;
    return S_OK;
  }

  std::atomic<ULONG> references_{1};
  std::shared_ptr<Backing> backing_;
  ULONGLONG position_;  // under the backing's lock
};

}  // namespace

// A null handle starts an empty block. Without deleteOnRelease that block outlives the stream, and
// the caller has to fetch its handle and free it.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  bool made = false;
  if (!memory) {
    memory = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!memory) return E_OUTOFMEMORY;
    made = true;
  } else {
    // The stream grows its block under the same handle: only a moveable block can.
    if (!GlobalLock(memory)) return E_INVALIDARG;
    const BOOL stillLocked = GlobalUnlock(memory);
    // GlobalUnlock returns zero both when the last lock goes and when it fails; only the last
    // error tells these apart. A non-zero result means someone else still holds a lock, which is
    // accepted.
    if (!stillLocked && GetLastError() != NO_ERROR) return E_INVALIDARG;
  }
  std::shared_ptr<Backing> backing;
  MemoryStream* created = nullptr;
  try {
    backing = std::make_shared<Backing>(memory, deleteOnRelease != FALSE);
    created = new MemoryStream(backing);
  } catch (...) {
    if (made) GlobalFree(memory);
    // If the backing exists but the stream could not be made, its destructor is about to run.
    // Clearing the flag prevents a second free of a block made here and leaves a caller's block
    // with the caller.
    if (backing) backing->freeOnRelease = false;
    return E_OUTOFMEMORY;
  }
  *stream = created;
  return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* memory) {
  if (!memory) return E_INVALIDARG;
  *memory = nullptr;
  if (!stream) return E_INVALIDARG;
  IUnknown* ours = nullptr;
  if (FAILED(stream->QueryInterface(kIidMemoryStream, reinterpret_cast<void**>(&ours))) || !ours) return E_INVALIDARG;
  *memory = static_cast<MemoryStream*>(static_cast<IStream*>(ours))->Memory();
  // Gives back the reference QueryInterface added. The handle passed out stays with the stream;
  // the caller does not gain ownership.
  ours->Release();
  return S_OK;
}
