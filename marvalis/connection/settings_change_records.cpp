/*
 * Turns the changed entries of one settings category into request records and later resets their
 * states. Both builders walk the entry map, pass over unchanged entries and hand the rest to
 * AppendEntry, which writes one record each; they differ in when the value goes along and in the
 * private flag. MarkEntriesSent has to wait for a successful send, because it wipes the states by
 * which the builders choose entries.
 */
#include "connection/settings_change_records.h"

#include "connection/common_settings.h"
#include "runtime/records/cfrec.h"

namespace SettingsRecords {
namespace {

void AppendEntry(CFRec& records, const CCategory& category, const CSettingsValue& entry, bool withValue,
                 const WCHAR* privateText) {
  records.AddItem(u"Category", category.name_);
  records.AddItem(u"Name", entry.name_);
  records.AddItem(u"Attr", CBstr(static_cast<int>(entry.state_)));
  if (withValue) records.AddItem(u"Value", entry.value_);
  if (privateText) records.AddItem(u"Private", privateText);
  records.WriteRecord();
}

}  // namespace

bool AppendPostRecords(CFRec& records, const CCategory& category, bool isPrivate) {
  if (category.flags_ == CKxCommonSettings::kNothingToSend) return false;
  const bool categoryDeleted = category.flags_ == CKxCommonSettings::kDeleteCategory;
  for (const auto& [name, entry] : category.values_) {
    if (entry.state_ == CKxCommonSettings::kUnchanged) continue;
    AppendEntry(records, category, entry, !categoryDeleted && entry.hasValue_, PrivateText(isPrivate));
  }
  return true;
}

bool AppendCloseRecords(CFRec& records, const CCategory& category) {
  bool appended = false;
  for (const auto& [name, entry] : category.values_) {
    if (entry.state_ == CKxCommonSettings::kUnchanged) continue;
    AppendEntry(records, category, entry, entry.state_ != CKxCommonSettings::kDeleted, nullptr);
    appended = true;
  }
  return appended;
}

void MarkEntriesSent(CCategory& category) {
  for (auto it = category.values_.begin(); it != category.values_.end();) {
    if (it->second.state_ == CKxCommonSettings::kDeleted) {
      // erase gives back the iterator after the removed entry, so this branch must not advance it
      // again; the increment belongs to the other branch alone.
      it = category.values_.erase(it);
    } else {
      it->second.state_ = CKxCommonSettings::kUnchanged;
      ++it;
    }
  }
}

}  // namespace SettingsRecords
