#include "runtime/com/x_multi_dual_impl.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {
constexpr DISPID kEntryStride = 0x10000;
}

// The entries of an object as offsets from its XMultiDualImpl part. The tables form a tree: the
// table of n + 1 entries is a child of the table of its first n, found again by every object that
// registers the same entries, so objects of one class share one table and the name index over it.
// Tables are made while objects are built and kept for the life of the program (a few per class).
class XMultiDualImpl::Layout {
 public:
  struct Entry {
    std::ptrdiff_t offset;     // of the part from the object's XMultiDualImpl part
    const KxDispTable* table;  // null: the entry is asked by its GetIDsOfNames
    bool operator==(const Entry&) const = default;
  };

  // Never destroyed: objects released during the program's exit still read their table.
  static const Layout* Empty() {
    static const Layout* const empty = new Layout();
    return empty;
  }

  // The table of these entries followed by `entry`.
  const Layout* With(const Entry& entry) const {
    if (const Layout* found = FindChild(entry)) return found;
    static std::mutex growing;
    std::lock_guard<std::mutex> lock(growing);
    if (const Layout* found = FindChild(entry)) return found;
    auto* made = new Layout();
    made->entries_.reserve(entries_.size() + 1);
    made->entries_ = entries_;
    made->entries_.push_back(entry);
    made->tabled_ = tabled_ + (entry.table != nullptr ? 1 : 0);
    made->nextSibling_ = firstChild_.load(std::memory_order_relaxed);
    firstChild_.store(made, std::memory_order_release);
    return made;
  }

  size_t Size() const { return entries_.size(); }
  size_t Tabled() const { return tabled_; }
  const Entry& At(size_t index) const { return entries_[index]; }

  // The index over the entries' tables, in entry order (untabled entries hold their place). Any
  // thread that comes first looks it up; all of them find the same shared index.
  const KxDispNameIndex* NameIndex() const {
    const KxDispNameIndex* index = index_.load(std::memory_order_acquire);
    if (index != nullptr) return index;
    std::vector<const KxDispTable*> tables;
    tables.reserve(entries_.size());
    for (const Entry& e : entries_) tables.push_back(e.table);
    index = KxDispNameIndexOf(tables.data(), tables.size());
    index_.store(index, std::memory_order_release);
    return index;
  }

 private:
  const Layout* FindChild(const Entry& entry) const {
    for (const Layout* child = firstChild_.load(std::memory_order_acquire); child != nullptr;
         child = child->nextSibling_) {
      if (child->entries_.back() == entry) return child;
    }
    return nullptr;
  }

  std::vector<Entry> entries_;
  size_t tabled_ = 0;
  mutable std::atomic<const KxDispNameIndex*> index_{nullptr};
  mutable std::atomic<const Layout*> firstChild_{nullptr};
  const Layout* nextSibling_ = nullptr;  // set before the table is published, then only read
};

XMultiDualImpl::XMultiDualImpl() : layout_(Layout::Empty()) {}

void XMultiDualImpl::Append(IDispatch* entry, const KxDispTable* table) {
  const std::ptrdiff_t offset =
      static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(entry) - reinterpret_cast<std::uintptr_t>(this));
  layout_ = layout_->With({offset, table});
}

IDispatch* XMultiDualImpl::EntryAt(size_t index) const {
  const std::uintptr_t self = reinterpret_cast<std::uintptr_t>(this);
  return reinterpret_cast<IDispatch*>(self + static_cast<std::uintptr_t>(layout_->At(index).offset));
}

void XMultiDualImpl::AddInterface(IDispatch* entry) {
  if (entry == nullptr) return;
  Append(entry, nullptr);
}

void XMultiDualImpl::AddInterface(IDispatch* entry, const KxDispTable& table) {
  if (entry == nullptr) return;
  Append(entry, &table);
}

size_t XMultiDualImpl::InterfaceCount() const { return layout_->Size(); }

const KxDispTable* XMultiDualImpl::InterfaceTable(size_t index) const {
  return index < layout_->Size() ? layout_->At(index).table : nullptr;
}

HRESULT XMultiDualImpl::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = layout_->Size() == 0 ? 0 : 1;
  return S_OK;
}

HRESULT XMultiDualImpl::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  if (layout_->Size() == 0) return E_NOTIMPL;
  return EntryAt(0)->GetTypeInfo(index, lcid, info);
}

// Asks entries [from, to) in order; the first that knows the name wins.
HRESULT XMultiDualImpl::AskInTurn(size_t from, size_t to, REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                  DISPID* dispids) {
  for (size_t i = from; i < to; ++i) {
    if (SUCCEEDED(EntryAt(i)->GetIDsOfNames(riid, names, count, lcid, dispids))) {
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
  const Layout& layout = *layout_;
  const size_t size = layout.Size();
  // Calls an entry would refuse anyway take the general way, with the entries' own answers.
  if (layout.Tabled() == 0 || riid != GUID_NULL || names == nullptr || count == 0 || dispids == nullptr ||
      names[0] == nullptr)
    return AskInTurn(0, size, riid, names, count, lcid, dispids);
  const KxDispNameIndex* index = layout.NameIndex();

  size_t first = size;  // the first tabled entry that knows names[0]
  HRESULT hr;
  if (layout.Tabled() == size) {
    hr = KxGetIDsOfNamesFromIndex(*index, names, count, dispids, &first);
  } else {
    // Untabled entries before that one are asked first; they must not see its answer.
    std::vector<DISPID> answer(count);
    hr = KxGetIDsOfNamesFromIndex(*index, names, count, answer.data(), &first);
    for (size_t i = 0; i < first; ++i)
      if (layout.At(i).table == nullptr && AskInTurn(i, i + 1, riid, names, count, lcid, dispids) == S_OK) return S_OK;
    if (first < size) std::copy(answer.begin(), answer.end(), dispids);
  }
  if (first == size) return DISP_E_UNKNOWNNAME;
  if (FAILED(hr)) {
    // The entry knows the member but not one of the argument names: the later entries may.
    return AskInTurn(first + 1, size, riid, names, count, lcid, dispids);
  }
  dispids[0] += static_cast<DISPID>(first) * kEntryStride;
  return S_OK;
}

HRESULT XMultiDualImpl::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excepinfo, UINT* argErr) {
  const size_t size = layout_->Size();
  if (dispid < 0) {
    HRESULT remembered = DISP_E_UNKNOWNINTERFACE;
    for (size_t i = 0; i < size; ++i) {
      HRESULT hr = EntryAt(i)->Invoke(dispid, riid, lcid, flags, params, result, excepinfo, argErr);
      if (SUCCEEDED(hr)) return hr;
      if (hr != DISP_E_MEMBERNOTFOUND) remembered = hr;
    }
    return remembered;
  }
  size_t index = static_cast<size_t>(dispid / kEntryStride);
  if (index >= size) {
    if (late_ != nullptr && index >= static_cast<size_t>(XLateDispatchEntries::kFirstLateEntry))
      return late_->Invoke(dispid, riid, lcid, flags, params, result, excepinfo, argErr);
    return DISP_E_UNKNOWNINTERFACE;
  }
  return EntryAt(index)->Invoke(dispid & 0xFFFF, riid, lcid, flags, params, result, excepinfo, argErr);
}

XMultiDualImpl::~XMultiDualImpl() = default;
