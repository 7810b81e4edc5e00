// The names under which the customization's sections travel in its records, in the orders the
// loading uses them, and the section that holds each name.
#pragma once

#include "customization/section_table.h"
#include "kx/windows.h"

namespace Global {

// The sections the caller's thread always loads, in the order of the request's items.
extern const WCHAR* const kForegroundSectionNames[16];
// The sections a background load would leave to its loader ("Lists" and "Users"); in synchronous
// mode they join the foreground, after the others.
extern const WCHAR* const kBackgroundSectionNames[2];
// The order in which a received record is read into the sections: the groups first (other
// sections resolve groups while they read), the users last.
extern const WCHAR* const kSectionReadOrder[18];

// The section that holds a record name (any letter case); "Tables" and "TransitionsRules" are the
// permissions'. False for a name of no section.
bool SectionIdOfName(const WCHAR* name, CustomizationSectionId& id);

}  // namespace Global
