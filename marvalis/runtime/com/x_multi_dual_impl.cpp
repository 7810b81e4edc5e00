#include "runtime/com/x_multi_dual_impl.h"

#include <algorithm>

namespace {
constexpr DISPID kEntryStride = 0x10000;
}

void XMultiDualImpl::AddInterface(IDispatch* entry) {
  if (entry == nullptr) return;
  entries_.push_back({entry, nullptr});
  index_.store(nullptr, std::memory_order_relaxed);
}

void XMultiDualImpl::AddInterface(IDispatch* entry, const KxDispTable& table) {
  if (entry == nullptr) return;
  entries_.push_back({entry, &table});
  ++tabled_;
  index_.store(nullptr, std::memory_order_relaxed);
}

HRESULT XMultiDualImpl::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = entries_.empty() ? 0 : 1;
  return S_OK;
}

HRESULT XMultiDualImpl::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  if (entries_.empty()) return E_NOTIMPL;
  return entries_.front().dispatch->GetTypeInfo(index, lcid, info);
}

// The index over the entries' tables, in entry order (untabled entries hold their place). Any
// thread that comes first looks it up; all of them find the same shared index.
const KxDispNameIndex* XMultiDualImpl::NameIndex() {
  const KxDispNameIndex* index = index_.load(std::memory_order_acquire);
  if (index != nullptr) return index;
  std::vector<const KxDispTable*> tables;
  tables.reserve(entries_.size());
  for (const Entry& e : entries_) tables.push_back(e.table);
  index = KxDispNameIndexOf(tables.data(), tables.size());
  index_.store(index, std::memory_order_release);
  return index;
}

// Asks entries [from, to) in order; the first that knows the name wins.
HRESULT XMultiDualImpl::AskInTurn(size_t from, size_t to, REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                  DISPID* dispids) {
  for (size_t i = from; i < to; ++i) {
    if (SUCCEEDED(entries_[i].dispatch->GetIDsOfNames(riid, names, count, lcid, dispids))) {
      // Only the member's DISPID carries the index; named-argument DISPIDs stay as given.
      dispids[0] += static_cast<DISPID>(i) * kEntryStride;
      return S_OK;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT XMultiDualImpl::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) {
  HRESULT hr = OwnIDsOfNames(riid, names, count, lcid, dispids);
  if (hr != DISP_E_UNKNOWNNAME || late_ == nullptr) return hr;
  return late_->GetIDsOfNames(riid, names, count, lcid, dispids);
}

HRESULT XMultiDualImpl::OwnIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) {
  // Calls an entry would refuse anyway take the general way, with the entries' own answers.
  if (tabled_ == 0 || riid != GUID_NULL || names == nullptr || count == 0 || dispids == nullptr ||
      names[0] == nullptr)
    return AskInTurn(0, entries_.size(), riid, names, count, lcid, dispids);
  const KxDispNameIndex* index = NameIndex();

  size_t first = entries_.size();  // the first tabled entry that knows names[0]
  HRESULT hr;
  if (tabled_ == entries_.size()) {
    hr = KxGetIDsOfNamesFromIndex(*index, names, count, dispids, &first);
  } else {
    // Untabled entries before that one are asked first; they must not see its answer.
    std::vector<DISPID> answer(count);
    hr = KxGetIDsOfNamesFromIndex(*index, names, count, answer.data(), &first);
    for (size_t i = 0; i < first; ++i)
      if (entries_[i].table == nullptr && AskInTurn(i, i + 1, riid, names, count, lcid, dispids) == S_OK) return S_OK;
    if (first < entries_.size()) std::copy(answer.begin(), answer.end(), dispids);
  }
  if (first == entries_.size()) return DISP_E_UNKNOWNNAME;
  if (FAILED(hr)) {
    // The entry knows the member but not one of the argument names: the later entries may.
    return AskInTurn(first + 1, entries_.size(), riid, names, count, lcid, dispids);
  }
  dispids[0] += static_cast<DISPID>(first) * kEntryStride;
  return S_OK;
}

HRESULT XMultiDualImpl::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr) {
  if (dispid < 0) {
    HRESULT remembered = DISP_E_UNKNOWNINTERFACE;
    for (const Entry& entry : entries_) {
      HRESULT hr = entry.dispatch->Invoke(dispid, riid, lcid, flags, params, result, excepinfo, argErr);
      if (SUCCEEDED(hr)) return hr;
      if (hr != DISP_E_MEMBERNOTFOUND) remembered = hr;
    }
    return remembered;
  }
  size_t index = static_cast<size_t>(dispid / kEntryStride);
  if (index >= entries_.size()) {
    if (late_ != nullptr && index >= static_cast<size_t>(XLateDispatchEntries::kFirstLateEntry))
      return late_->Invoke(dispid, riid, lcid, flags, params, result, excepinfo, argErr);
    return DISP_E_UNKNOWNINTERFACE;
  }
  return entries_[index].dispatch->Invoke(dispid & 0xFFFF, riid, lcid, flags, params, result, excepinfo, argErr);
}

XMultiDualImpl::~XMultiDualImpl() = default;
