// The change records of a settings category: what Post, Close and the flush at project
// disconnection send in "PostCommonSetting", and the reset of the entry states once the server
// took them. Building never changes the category, so a failed call leaves every change in place to
// be sent again. Callers hold the cache's lock.
#pragma once

#include "runtime/small_records/category.h"

class CFRec;

namespace SettingsRecords {

// The server's "Y"/"N" for the private flag.
inline const WCHAR* PrivateText(bool isPrivate) { return isPrivate ? u"Y" : u"N"; }

// Post and the flush: nothing (false) while the change mark is 0; else one record per changed
// entry in name order ("Category", "Name", "Attr", "Value" unless the category is to be deleted or
// the value was never loaded, "Private"), and true, also when no entry changed.
bool AppendPostRecords(CFRec& records, const CCategory& category, bool isPrivate);
// Close of shared settings: one record per changed entry ("Category", "Name", "Attr", and "Value"
// unless the entry is deleted); no "Private". Answers whether a record was appended.
bool AppendCloseRecords(CFRec& records, const CCategory& category);
// After the server took the changes: deleted entries go, the others become unchanged.
void MarkEntriesSent(CCategory& category);

}  // namespace SettingsRecords
