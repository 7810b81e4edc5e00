// Byte streams (ISequentialStream, IStream) and the stream on a global-memory block.
//
// CreateStreamOnHGlobal's stream keeps the block's bytes; its size is the block's size, and
// writing past the end grows the block (which therefore must be moveable). Clone gives a second
// seek pointer over the same bytes. A stream may be used from several threads: each call is
// whole. Locking ranges is not supported (STG_E_INVALIDFUNCTION).
#pragma once

#include "kx/global_memory.h"
#include "kx/hresult.h"
#include "kx/types.h"
#include "kx/unknwn.h"

#define STG_E_INVALIDFUNCTION KX_HR(0x80030001)
#define STG_E_ACCESSDENIED KX_HR(0x80030005)
#define STG_E_INSUFFICIENTMEMORY KX_HR(0x80030008)
#define STG_E_INVALIDPOINTER KX_HR(0x80030009)
#define STG_E_SEEKERROR KX_HR(0x80030019)
#define STG_E_INVALIDPARAMETER KX_HR(0x80030057)
#define STG_E_MEDIUMFULL KX_HR(0x80030070)
#define STG_E_INVALIDFLAG KX_HR(0x800300FF)

typedef enum tagSTREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 } STREAM_SEEK;
typedef enum tagSTGTY { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 } STGTY;
typedef enum tagSTATFLAG { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 } STATFLAG;
typedef enum tagSTGC { STGC_DEFAULT = 0, STGC_OVERWRITE = 1, STGC_ONLYIFCURRENT = 2 } STGC;

#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u

struct STATSTG {
  LPOLESTR pwcsName;  // CoTaskMemAlloc'ed, or null (always null for a stream on memory)
  DWORD type;         // STGTY
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  // Reads up to `count` bytes; fewer (S_OK) at the end. `read` may be null.
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
};
inline constexpr IID IID_ISequentialStream = {0x0c733a30, 0x2a1c, 0x11ce, {0xad, 0xe5, 0x00, 0xaa, 0x00, 0x44, 0x77, 0x3d}};
KX_DECLARE_IID(ISequentialStream, IID_ISequentialStream);

struct IStream : ISequentialStream {
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** copy) = 0;
};
inline constexpr IID IID_IStream = {0x0000000c, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
KX_DECLARE_IID(IStream, IID_IStream);
typedef IStream* LPSTREAM;

// A stream over `memory` (null: a new empty moveable block). With `deleteOnRelease` the block is
// freed when the last stream over it goes. A fixed block, or a handle that is no live block, is
// refused with E_INVALIDARG; a null `stream` with E_POINTER.
HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for any other stream.
HRESULT GetHGlobalFromStream(LPSTREAM stream, HGLOBAL* memory);
