// CFieldMap: an entity's field values, kept as texts by field name (names match without regard to
// case), with the rules by which they are named, loaded, changed, saved and reset, and the
// questions asked of them. A field once present stays present while the map lives.
//
// Not locked: the entity calls it under its own lock. The count of modified fields is published
// atomically as well, so that the project's caches can ask "has unsaved changes" without the
// entity's lock.
#pragma once

#include <atomic>
#include <unordered_map>
#include <vector>

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

// One field's state. modified implies loaded; old is meaningful while modified, saved while
// hasSaved.
struct FieldEntry {
  bool loaded = false;
  bool modified = false;
  bool hasSaved = false;
  LONG level = 0;  // fetch level 0-3; level 3: virtual and version-control fields
  CBstr current;
  CBstr old;    // the value before the first local change
  CBstr saved;  // the default an undo returns to
};

// The field map's hash and equality: cbstr_hash and cbstr_is_equal, also over plain texts, so that
// a record's names are looked up without a string made for each.
struct CFieldNameHash {
  using is_transparent = void;
  size_t operator()(const CBstr& name) const { return cbstr_hash()(name); }
  size_t operator()(const WCHAR* name) const;
};
struct CFieldNameEqual {
  using is_transparent = void;
  bool operator()(const WCHAR* a, const WCHAR* b) const { return lstrcmpiW(a, b) == 0; }
};

class CFieldMap {
 public:
  typedef std::unordered_map<CBstr, FieldEntry, CFieldNameHash, CFieldNameEqual> Entries;

  CFieldMap();
  CFieldMap(const CFieldMap&) = delete;
  CFieldMap& operator=(const CFieldMap&) = delete;

  // Puts every name into the map at the level: a present entry moves to the level, a missing one
  // is created not loaded, with empty texts.
  void AddLevelNames(const std::vector<CBstr>& names, LONG level);
  // A new entry at the level when the name is absent (nothing changes for a present one).
  void AddName(const CBstr& name, LONG level);
  // The setter's rule: loaded; the first change keeps the old value; a value equal to the old one
  // (case-sensitive) is no change. False (nothing changes) for an absent name.
  bool SetValue(const CBstr& name, const CBstr& value);
  // A server value: current = old = value, loaded, neither modified nor saved. An absent name is
  // added at level 0 first.
  void StoreServerValue(const CBstr& name, const CBstr& value);
  // Loads a field record text: items of present names become loaded and unmodified with their
  // value (old left as it was); an unknown name containing "VC_VERSION_NUMBER" after its first
  // character is added at level 3 first; other unknown names are ignored. A text that is not a
  // field record raises _com_error.
  void LoadRecord(const CBstr& recordText);
  // SetValue, then the value becomes the saved default. False for an absent name.
  bool SetDefault(const CBstr& name, const CBstr& value);
  // The undo of one loaded field: back to the saved default when there is one (modified kept),
  // else to the old value when modified (no longer modified).
  void Reset(const CBstr& name);
  // Not loaded, not modified, not saved, empty.
  void Unload(const CBstr& name);
  // Neither modified nor saved; ClearAllModified for every field.
  void ClearModified(const CBstr& name);
  void ClearAllModified();
  // Every field that is not loaded becomes loaded and empty (a virtual entity's level load).
  void LoadAllEmpty();

  // The current value of a loaded field; false (text untouched) when absent or not loaded.
  bool CurrentValue(const CBstr& name, CBstr& text) const;
  // The value before local changes of a loaded field (old while modified, else current); false
  // when absent or not loaded.
  bool ValueBeforeChanges(const CBstr& name, CBstr& text) const;
  // -1 absent; else level gets the field's level and the answer is 1 (loaded, value set) or 0.
  int Find(const CBstr& name, CBstr* value, LONG* level) const;
  bool IsModified(const CBstr& name) const;
  bool IsLoaded(const CBstr& name) const;
  bool IsPresent(const CBstr& name) const { return entries_.count(name) != 0; }
  bool AnyModified() const { return modifiedCount_.load(std::memory_order_acquire) > 0; }
  // Any field whose name differs from `name` (without regard to case) is modified.
  bool AnyOtherModified(const CBstr& name) const;
  // The published count of modified fields; read without the entity's lock.
  LONG ModifiedCount() const { return modifiedCount_.load(std::memory_order_acquire); }

  const Entries& All() const { return entries_; }
  // The entry, or null when absent.
  const FieldEntry* Get(const CBstr& name) const;

 private:
  FieldEntry* Lookup(const CBstr& name);
  FieldEntry* Lookup(const WCHAR* name);
  void SetModified(FieldEntry& entry, bool modified);

  Entries entries_;
  std::atomic<LONG> modifiedCount_{0};
};
