// The connection point whose sinks live in the Global Interface Table (see kx/com/connection_point.h).
#include <algorithm>
#include <new>

#include "kx/com/activation.h"
#include "kx/com/connection_point.h"
#include "kx/com/enumerator.h"
#include "kx/com/global_interface_table.h"

// Keeps a connection point's sinks in the Global Interface Table and remembers only their table
// cookies. Advise registers a sink and returns its one-based position in cookies_, Unadvise turns
// that position back into a table cookie and revokes it, and EnumConnections and FetchSinks fetch
// the interfaces anew from the table. lock_ guards cookies_ and firstFree_, while calls into the
// table and the sinks are made outside it. If the table cannot be created here, tableResult_ keeps
// the reason for Advise to return, and cookies_ stays empty, so the other methods have no entry to
// look up.
KxGitConnectionPointCore::KxGitConnectionPointCore(const IID& iid) : iid_(iid) {
  tableResult_ = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table_));
  if (SUCCEEDED(tableResult_) && !table_) tableResult_ = E_NOINTERFACE;
}

KxGitConnectionPointCore::~KxGitConnectionPointCore() {
  if (!table_) return;
  // Zero marks a free position; the others still hold a registration that keeps its sink
  // referenced.
  for (DWORD cookie : cookies_)
    if (cookie) table_->RevokeInterfaceFromGlobal(cookie);
  table_->Release();
}

HRESULT KxGitConnectionPointCore::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT KxGitConnectionPointCore::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT KxGitConnectionPointCore::GetConnectionPointContainer(IConnectionPointContainer** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return OwnerQueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(out));
}

HRESULT KxGitConnectionPointCore::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  IUnknown* events = nullptr;
  HRESULT hr = sink->QueryInterface(iid_, reinterpret_cast<void**>(&events));
  // Only a missing interface becomes CONNECT_E_CANNOTCONNECT; other query failures reach the
  // caller unchanged.
  if (hr == E_NOINTERFACE || (SUCCEEDED(hr) && !events)) return CONNECT_E_CANNOTCONNECT;
  if (FAILED(hr)) return hr;
  if (!table_) {
    events->Release();
    return tableResult_;
  }
  // The registration queries the sink: it is made before the lock is taken, so no sink code runs
  // under it.
  DWORD tableCookie = 0;
  hr = table_->RegisterInterfaceInGlobal(events, iid_, &tableCookie);
  events->Release();  // the table holds its own reference
  // A success code other than S_OK becomes E_UNEXPECTED, so Advise does not report success without
  // a registration.
  if (hr != S_OK) return FAILED(hr) ? hr : E_UNEXPECTED;

  DWORD position = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    size_t free = cookies_.size();
    // No position below firstFree_ is free, so the scan can start there. Unadvise lowers it again:
    // after cookie 2 is removed it is at most 1, and the next Advise scans from index 1.
    for (size_t i = firstFree_; i < cookies_.size(); ++i) {
      if (cookies_[i] == 0) {
        free = i;
        break;
      }
    }
    if (free == cookies_.size()) {
      // Capacity goes 4, 8, 16 and so on. With 4 positions taken, free is 4; growing to 8 makes
      // index 4 valid and the caller gets cookie 5. If growth is refused or fails, free still
      // equals the size and position stays 0.
      size_t grown = cookies_.empty() ? 4 : cookies_.size() * 2;
      if (grown <= kMaxEntries) {
        try {
          cookies_.resize(grown, 0);
        } catch (const std::bad_alloc&) {
        }
      }
    }
    if (free < cookies_.size()) {
      cookies_[free] = tableCookie;
      firstFree_ = free + 1;
      position = static_cast<DWORD>(free + 1);
    }
  }
  if (position == 0) {
    // Undoes the registration made above, which would otherwise keep the sink referenced with no
    // cookie to remove it by.
    table_->RevokeInterfaceFromGlobal(tableCookie);
    return CONNECT_E_ADVISELIMIT;
  }
  *cookie = position;
  return S_OK;
}

HRESULT KxGitConnectionPointCore::Unadvise(DWORD cookie) {
  DWORD tableCookie = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (cookie == 0 || cookie > cookies_.size() || cookies_[cookie - 1] == 0) return CONNECT_E_NOCONNECTION;
    tableCookie = cookies_[cookie - 1];
    // Cleared under the lock, so of two threads passing the same cookie only one revokes it and
    // the other gets CONNECT_E_NOCONNECTION.
    cookies_[cookie - 1] = 0;
    firstFree_ = std::min<size_t>(firstFree_, cookie - 1);
  }
  // Outside the lock: the sink's last release may call back.
  return table_->RevokeInterfaceFromGlobal(tableCookie);
}

// Copies pairs of position and table cookie, so callers can use the table after the lock is
// released.
std::vector<std::pair<DWORD, DWORD>> KxGitConnectionPointCore::UsedEntries() {
  std::vector<std::pair<DWORD, DWORD>> used;
  std::lock_guard<std::mutex> guard(lock_);
  for (size_t i = 0; i < cookies_.size(); ++i)
    if (cookies_[i]) used.emplace_back(static_cast<DWORD>(i + 1), cookies_[i]);
  return used;
}

HRESULT KxGitConnectionPointCore::EnumConnections(IEnumConnections** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  std::vector<CONNECTDATA> data;
  try {
    for (const auto& [position, tableCookie] : UsedEntries()) {
      IUnknown* sink = nullptr;
      // An entry may be revoked between the copy and this call; a sink that cannot be fetched is
      // left out and does not fail the enumeration.
      if (FAILED(table_->GetInterfaceFromGlobal(tableCookie, iid_, reinterpret_cast<void**>(&sink))) || !sink)
        continue;
      try {
        data.push_back(CONNECTDATA{sink, position});
      } catch (const std::bad_alloc&) {
        // This sink is not in data yet, so the outer handler would miss its reference.
        sink->Release();
        throw;
      }
    }
  } catch (const std::bad_alloc&) {
    for (CONNECTDATA& d : data) d.pUnk->Release();
    return E_OUTOFMEMORY;
  }
  return CComEnumConnections::Adopt(std::move(data), out);
}

std::vector<CComPtr<IUnknown>> KxGitConnectionPointCore::FetchSinks() {
  std::vector<CComPtr<IUnknown>> sinks;
  if (!table_) return sinks;
  for (const auto& entry : UsedEntries()) {
    IUnknown* sink = nullptr;
    if (FAILED(table_->GetInterfaceFromGlobal(entry.second, iid_, reinterpret_cast<void**>(&sink))) || !sink)
      continue;
    sinks.emplace_back();
    // Attach takes over the reference the table returned, without adding another.
    sinks.back().Attach(sink);
  }
  return sinks;
}
