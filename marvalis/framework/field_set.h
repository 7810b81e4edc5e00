// CFieldSet: the names of one fetch level of an entity type, as its factory keeps them and hands
// them to every entity it makes. Entities remember the change count they took the names at, so a
// set that changed is taken again. Shared through RefPtr<CFieldSet>; not locked: the factory
// changes a set under its own lock before it hands it out.
#pragma once

#include <vector>

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CFieldSet {
 public:
  CFieldSet() = default;
  explicit CFieldSet(std::vector<CBstr> names) : names_(std::move(names)) { filled_ = !names_.empty(); }

  bool IsFilled() const { return filled_; }
  LONG ChangeCount() const { return changeCount_; }
  const std::vector<CBstr>& Names() const { return names_; }

  // Replaces the names; the set counts as filled and changed.
  void SetNames(std::vector<CBstr> names) {
    names_ = std::move(names);
    filled_ = true;
    ++changeCount_;
  }
  // Appends one name; the set counts as filled and changed.
  void Add(const CBstr& name) {
    names_.push_back(name);
    filled_ = true;
    ++changeCount_;
  }
  // True when the set names the field (without regard to case).
  bool Contains(const CBstr& name) const;

  // The factory's ordered form: names kept in plain wide-character order, compared exactly.
  // Whether the set holds the name exactly.
  bool Holds(const CBstr& name) const;
  // Inserts the name at its place unless held; the change count rises when it was inserted.
  bool Insert(const CBstr& name);
  // Removes the name; the change count rises when it was held.
  bool Remove(const CBstr& name);
  // The set counts as filled (even with no name).
  void MarkFilled() { filled_ = true; }

 private:
  bool filled_ = false;
  LONG changeCount_ = 0;
  std::vector<CBstr> names_;
};
