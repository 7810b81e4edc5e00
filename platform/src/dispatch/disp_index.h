// The lookup structures behind name resolution and DISPID lookup over dispatch tables, so that
// neither scans members. An index is built for an ordered list of tables (one table for
// KxGetIDsOfNamesFromTable and KxFindDispMember; an object's registered interfaces for
// KxDispNameIndexOf) on first use and kept, shared, for the life of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/dispatch/dispatch_table.h"

namespace kxdisp {

// Open addressing over a power-of-two array of slots holding entry number + 1 (0: empty).
class Slots {
 public:
  void Reset(size_t entries);
  void Insert(uint32_t hash, uint32_t entry);
  template <class Match>
  const uint32_t* Find(uint32_t hash, Match match) const {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const uint32_t slot = slots_[i];
      if (slot == 0) return nullptr;
      if (match(slot - 1)) return &slots_[i];
    }
  }

 private:
  std::vector<uint32_t> slots_;
  size_t mask_ = 0;
};

struct NameEntry {
  uint32_t hash;
  uint32_t length;         // of the name
  uint32_t folded;         // offset of the folded name in the index's text
  uint32_t position;       // of the table in the list
  const KxDispMember* member;
  const KxDispTable* owner;  // the table of the chain that declares the member
};

struct DispidEntry {
  DISPID dispid;
  WORD kind;
  uint32_t depth;  // steps down the chain from the table to the one declaring the member
  const KxDispMember* member;
};

}  // namespace kxdisp

class KxDispNameIndex {
 public:
  // The tables are listed in order; a null table holds its place and knows no name.
  KxDispNameIndex(const KxDispTable* const* tables, size_t count);

  // Does this index describe these tables as they are now? (A table's address is reused only
  // when the module that held it is unloaded and another one loaded in its place.)
  bool Describes(const KxDispTable* const* tables, size_t count) const;

  // The first entry, in list order and then chain order, whose name is `name` without regard
  // to case; null when none is.
  const kxdisp::NameEntry* FindName(const OLECHAR* name) const;
  // The member of the first table's chain with this DISPID and exactly this invoke kind.
  const kxdisp::DispidEntry* FindDispid(DISPID dispid, WORD kind) const;

  size_t TableCount() const { return tables_.size(); }
  const KxDispTable* Table(size_t position) const { return tables_[position]; }

 private:
  struct Shape {
    const KxDispTable* table;
    const KxDispMember* members;
    UINT memberCount;
  };
  void AddNames(const KxDispTable& table, uint32_t position);
  void AddDispids(const KxDispTable& table);

  std::vector<const KxDispTable*> tables_;
  std::vector<Shape> shapes_;
  std::u16string text_;  // the folded names, one after the other
  std::vector<kxdisp::NameEntry> names_;
  kxdisp::Slots nameSlots_;
  std::vector<kxdisp::DispidEntry> dispids_;
  kxdisp::Slots dispidSlots_;
};

namespace kxdisp {

// The process-wide index of one table (its own chain).
const KxDispNameIndex& IndexOfTable(const KxDispTable& table);

}  // namespace kxdisp
