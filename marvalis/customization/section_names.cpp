/*
 * Holds the name tables that drive the request and the read, and maps a name to its section id.
 * The read order has the sixteen foreground names and the two background ones, each once, so a
 * name added to either list needs a place there too.
 */
#include "customization/section_names.h"

namespace Global {

const WCHAR* const kForegroundSectionNames[16] = {
    u"Groups",         u"Fields",    u"Modules",          u"Tables",      u"TransitionsRules", u"Actions",
    u"MailConditions", u"KPITypes",  u"Types",            u"RBT",         u"BreakdownTypes",   u"EntityAttributes",
    u"Relations",      u"ReportProjectTemplates", u"EntitiesMetadata", u"BusinessViews",
};

const WCHAR* const kBackgroundSectionNames[2] = {u"Lists", u"Users"};

const WCHAR* const kSectionReadOrder[18] = {
    u"Groups",           u"Lists",          u"Actions",   u"Modules",     u"Fields",
    u"TransitionsRules", u"Tables",         u"MailConditions", u"KPITypes", u"ReportProjectTemplates",
    u"BreakdownTypes",   u"EntityAttributes", u"Relations", u"EntitiesMetadata", u"BusinessViews",
    u"Types",            u"RBT",            u"Users",
};

bool SectionIdOfName(const WCHAR* name, CustomizationSectionId& id) {
  if (!name) return false;
  // A table row has one sectionName, so the permissions' second name is matched before the search.
  // On false, id keeps the caller's value.
  if (lstrcmpiW(name, u"TransitionsRules") == 0) {
    id = CustomizationSectionId::kPermissions;
    return true;
  }
  for (int i = 0; i < kCustomizationSectionCount; ++i) {
    const CustomizationSectionRow& row = CustomizationSectionRowAt(i);
    if (lstrcmpiW(name, row.sectionName) == 0) {
      id = row.id;
      return true;
    }
  }
  return false;
}

}  // namespace Global
