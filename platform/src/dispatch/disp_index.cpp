// Building the lookup structures of dispatch tables, and the process-wide cache that keeps one
// index per distinct list of tables.
#include "disp_index.h"

#include <atomic>
#include <mutex>

#include "kx/dispatch/table_dispatch.h"
#include "name_fold.h"

namespace kxdisp {

void Slots::Reset(size_t entries) {
  size_t size = 8;
  while (size < entries * 2) size *= 2;  // at most half full: short probe runs
  slots_.assign(size, 0);
  mask_ = size - 1;
}

void Slots::Insert(uint32_t hash, uint32_t entry) {
  size_t i = hash & mask_;
  while (slots_[i] != 0) i = (i + 1) & mask_;
  slots_[i] = entry + 1;
}

namespace {

uint32_t DispidHash(DISPID dispid, WORD kind) {
  uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(dispid)) << 16) ^ kind;
  key *= 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(key >> 32);
}

size_t ChainMembers(const KxDispTable* table) {
  size_t n = 0;
  for (; table != nullptr; table = table->base) n += table->memberCount;
  return n;
}

}  // namespace

}  // namespace kxdisp

using namespace kxdisp;

KxDispNameIndex::KxDispNameIndex(const KxDispTable* const* tables, size_t count) : tables_(tables, tables + count) {
  size_t members = 0;
  for (const KxDispTable* table : tables_) {
    shapes_.push_back({table, table != nullptr ? table->members : nullptr, table != nullptr ? table->memberCount : 0});
    members += ChainMembers(table);
  }
  names_.reserve(members);
  nameSlots_.Reset(members);
  for (size_t p = 0; p < tables_.size(); ++p)
    for (const KxDispTable* t = tables_[p]; t != nullptr; t = t->base) AddNames(*t, static_cast<uint32_t>(p));
  // DISPIDs are looked up in one table's chain only: KxFindDispMember's index.
  if (tables_.size() == 1 && tables_[0] != nullptr) {
    dispids_.reserve(members);
    dispidSlots_.Reset(members);
    AddDispids(*tables_[0]);
  }
}

// The first occurrence of a name wins: earlier tables of the list, then a table before its base,
// then the earlier member of one table.
void KxDispNameIndex::AddNames(const KxDispTable& table, uint32_t position) {
  for (UINT m = 0; m < table.memberCount; ++m) {
    const KxDispMember& member = table.members[m];
    if (member.name == nullptr) continue;
    uint32_t length = 0;
    const uint32_t hash = FoldedHash(member.name, &length);
    if (FindName(member.name) != nullptr) continue;
    NameEntry entry = {hash, length, static_cast<uint32_t>(text_.size()), position, &member, &table};
    for (uint32_t i = 0; i < length; ++i) text_.push_back(FoldChar(member.name[i]));
    nameSlots_.Insert(hash, static_cast<uint32_t>(names_.size()));
    names_.push_back(entry);
  }
}

// For one invoke kind the first member in chain order with the DISPID wins.
void KxDispNameIndex::AddDispids(const KxDispTable& table) {
  uint32_t depth = 0;
  for (const KxDispTable* t = &table; t != nullptr; t = t->base, ++depth) {
    for (UINT m = 0; m < t->memberCount; ++m) {
      const KxDispMember& member = t->members[m];
      if (FindDispid(member.dispid, member.invokeKind) != nullptr) continue;
      dispidSlots_.Insert(DispidHash(member.dispid, member.invokeKind), static_cast<uint32_t>(dispids_.size()));
      dispids_.push_back({member.dispid, member.invokeKind, depth, &member});
    }
  }
}

bool KxDispNameIndex::Describes(const KxDispTable* const* tables, size_t count) const {
  if (count != shapes_.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    const Shape& s = shapes_[i];
    if (tables[i] != s.table) return false;
    if (s.table != nullptr && (s.table->members != s.members || s.table->memberCount != s.memberCount)) return false;
  }
  return true;
}

const NameEntry* KxDispNameIndex::FindName(const OLECHAR* name) const {
  if (names_.empty()) return nullptr;
  uint32_t length = 0;
  const uint32_t hash = FoldedHash(name, &length);
  const uint32_t* slot = nameSlots_.Find(hash, [&](uint32_t e) {
    const NameEntry& entry = names_[e];
    if (entry.hash != hash || entry.length != length) return false;
    const char16_t* folded = text_.data() + entry.folded;
    for (uint32_t i = 0; i < length; ++i)
      if (FoldChar(name[i]) != folded[i]) return false;
    return true;
  });
  return slot != nullptr ? &names_[*slot - 1] : nullptr;
}

const DispidEntry* KxDispNameIndex::FindDispid(DISPID dispid, WORD kind) const {
  if (dispids_.empty()) return nullptr;
  const uint32_t* slot = dispidSlots_.Find(DispidHash(dispid, kind), [&](uint32_t e) {
    return dispids_[e].dispid == dispid && dispids_[e].kind == kind;
  });
  return slot != nullptr ? &dispids_[*slot - 1] : nullptr;
}

// The cache: a fixed array of buckets, each a singly linked list of indexes that is only ever
// prepended to. Readers walk it without a lock (a node is complete before it is published);
// building and publishing happen under one mutex, so each list of tables is indexed once. The
// indexes live as long as the process, like the tables they describe.
namespace {

struct Node {
  KxDispNameIndex index;
  Node* next;
};

constexpr size_t kBuckets = 1024;
std::atomic<Node*> g_buckets[kBuckets];
std::mutex g_building;

size_t BucketOf(const KxDispTable* const* tables, size_t count) {
  uint64_t h = count;
  for (size_t i = 0; i < count; ++i) {
    h ^= reinterpret_cast<uintptr_t>(tables[i]);
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return static_cast<size_t>(h >> 20) & (kBuckets - 1);
}

const KxDispNameIndex* FindIn(Node* node, const KxDispTable* const* tables, size_t count) {
  for (; node != nullptr; node = node->next)
    if (node->index.Describes(tables, count)) return &node->index;
  return nullptr;
}

}  // namespace

const KxDispNameIndex* KxDispNameIndexOf(const KxDispTable* const* tables, size_t count) {
  if (tables == nullptr && count != 0) return nullptr;
  std::atomic<Node*>& bucket = g_buckets[BucketOf(tables, count)];
  if (const KxDispNameIndex* found = FindIn(bucket.load(std::memory_order_acquire), tables, count)) return found;
  std::lock_guard<std::mutex> lock(g_building);
  Node* head = bucket.load(std::memory_order_acquire);
  if (const KxDispNameIndex* found = FindIn(head, tables, count)) return found;
  Node* node = new Node{KxDispNameIndex(tables, count), head};
  bucket.store(node, std::memory_order_release);
  return &node->index;
}

const KxDispNameIndex& kxdisp::IndexOfTable(const KxDispTable& table) {
  const KxDispTable* list[] = {&table};
  return *KxDispNameIndexOf(list, 1);
}
