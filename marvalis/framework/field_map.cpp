#include "framework/field_map.h"

#include <cstdint>
#include <optional>

#include "kx/comerror.h"
#include "kx/text.h"
#include "runtime/records/cfrec.h"

namespace {

bool SameText(const CBstr& a, const CBstr& b) {
  return a.GetLength() == b.GetLength() && a.Compare(b.GetString()) == 0;
}

// The record's names that are not yet in the map but belong to level 3: version-control items.
bool IsVersionControlName(const WCHAR* name) {
  const CBstr text(name);
  const int at = text.Find(u"VC_VERSION_NUMBER");
  return at > 0;
}

}  // namespace

CFieldMap::CFieldMap() {
  // The map grows with its fields: a hint of a hundred buckets cost each entity 800 bytes for its
  // few fields, and the bucket count is seen by no caller.
  entries_.max_load_factor(1.0f);
}

size_t CFieldNameHash::operator()(const WCHAR* name) const {
  // cbstr_hash over the units up to the terminating zero.
  uint32_t h = 0;
  for (; name && *name; ++name) h = static_cast<uint32_t>(KxCharUpper(*name)) + 5u * h;
  return h;
}

FieldEntry* CFieldMap::Lookup(const WCHAR* name) {
  auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : &found->second;
}

FieldEntry* CFieldMap::Lookup(const CBstr& name) {
  auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : &found->second;
}

const FieldEntry* CFieldMap::Get(const CBstr& name) const {
  auto found = entries_.find(name);
  return found == entries_.end() ? nullptr : &found->second;
}

void CFieldMap::SetModified(FieldEntry& entry, bool modified) {
  if (entry.modified == modified) return;
  entry.modified = modified;
  if (modified) {
    modifiedCount_.fetch_add(1, std::memory_order_acq_rel);
  } else {
    modifiedCount_.fetch_sub(1, std::memory_order_acq_rel);
  }
}

void CFieldMap::AddLevelNames(const std::vector<CBstr>& names, LONG level) {
  // One descent per name: a present entry moves to the level, a new one starts there.
  for (const CBstr& name : names) entries_.try_emplace(name).first->second.level = level;
}

void CFieldMap::AddName(const CBstr& name, LONG level) {
  if (Lookup(name)) return;
  FieldEntry fresh;
  fresh.level = level;
  entries_.emplace(name, std::move(fresh));
}

bool CFieldMap::SetValue(const CBstr& name, const CBstr& value) {
  FieldEntry* entry = Lookup(name);
  if (!entry) return false;
  entry->loaded = true;
  if (!entry->modified) {
    entry->old = entry->current;
    SetModified(*entry, true);
  }
  entry->current = value;
  if (SameText(entry->current, entry->old)) SetModified(*entry, false);
  return true;
}

void CFieldMap::StoreServerValue(const CBstr& name, const CBstr& value) {
  AddName(name, 0);
  FieldEntry& entry = *Lookup(name);
  entry.current = value;
  entry.old = value;
  entry.loaded = true;
  SetModified(entry, false);
  entry.hasSaved = false;
}

namespace {

// The reader of the thread, reused by every load of a record of ordinary size, so that a load
// makes no reader, text copy or name and value buffers of its own. A long record (a memo field)
// gets a reader of its own, which the thread does not keep.
constexpr int kReusedReaderLength = 4096;

CFRec& ThreadReader() {
  thread_local CFRec reader;
  return reader;
}

}  // namespace

void CFieldMap::LoadRecord(const CBstr& recordText) {
  std::optional<CFRec> own;
  CFRec& record = recordText.GetLength() <= kReusedReaderLength ? ThreadReader() : own.emplace();
  record.Open(recordText);
  const int read = record.ReadRecord();
  if (read < 0) _com_issue_error(E_INVALIDARG);
  if (read == 0) return;
  for (int position = 0; position < record.GetNumberOfAttributes(); ++position) {
    const WCHAR* name = record.GetAttributeName(position);
    if (!name) continue;
    FieldEntry* entry = Lookup(name);
    if (!entry && IsVersionControlName(name)) {
      AddName(name, 3);
      entry = Lookup(name);
    }
    if (!entry) continue;
    entry->loaded = true;
    SetModified(*entry, false);
    entry->hasSaved = false;
    const WCHAR* value = record.GetValuePos(position);
    entry->current = value ? value : u"";
  }
}

bool CFieldMap::SetDefault(const CBstr& name, const CBstr& value) {
  if (!SetValue(name, value)) return false;
  FieldEntry& entry = *Lookup(name);
  entry.saved = entry.current;
  entry.hasSaved = true;
  return true;
}

void CFieldMap::Reset(const CBstr& name) {
  FieldEntry* entry = Lookup(name);
  if (!entry || !entry->loaded) return;
  if (entry->hasSaved) {
    entry->current = entry->saved;
  } else if (entry->modified) {
    entry->current = entry->old;
    SetModified(*entry, false);
  }
}

void CFieldMap::Unload(const CBstr& name) {
  FieldEntry* entry = Lookup(name);
  if (!entry) return;
  entry->loaded = false;
  SetModified(*entry, false);
  entry->hasSaved = false;
  entry->current = CBstr();
}

void CFieldMap::ClearModified(const CBstr& name) {
  FieldEntry* entry = Lookup(name);
  if (!entry) return;
  SetModified(*entry, false);
  entry->hasSaved = false;
}

void CFieldMap::ClearAllModified() {
  for (auto& [name, entry] : entries_) {
    SetModified(entry, false);
    entry.hasSaved = false;
  }
}

void CFieldMap::LoadAllEmpty() {
  for (auto& [name, entry] : entries_) {
    if (entry.loaded) continue;
    entry.loaded = true;
    entry.current = CBstr();
  }
}

bool CFieldMap::CurrentValue(const CBstr& name, CBstr& text) const {
  const FieldEntry* entry = Get(name);
  if (!entry || !entry->loaded) return false;
  text = entry->current;
  return true;
}

bool CFieldMap::ValueBeforeChanges(const CBstr& name, CBstr& text) const {
  const FieldEntry* entry = Get(name);
  if (!entry || !entry->loaded) return false;
  text = entry->modified ? entry->old : entry->current;
  return true;
}

int CFieldMap::Find(const CBstr& name, CBstr* value, LONG* level) const {
  const FieldEntry* entry = Get(name);
  if (!entry) return -1;
  if (level) *level = entry->level;
  if (!entry->loaded) return 0;
  if (value) *value = entry->current;
  return 1;
}

bool CFieldMap::IsModified(const CBstr& name) const {
  const FieldEntry* entry = Get(name);
  return entry && entry->modified;
}

bool CFieldMap::IsLoaded(const CBstr& name) const {
  const FieldEntry* entry = Get(name);
  return entry && entry->loaded;
}

bool CFieldMap::AnyOtherModified(const CBstr& name) const {
  for (const auto& [each, entry] : entries_) {
    if (entry.modified && lstrcmpiW(each, name) != 0) return true;
  }
  return false;
}
