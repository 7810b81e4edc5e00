// Section texts of the KPI types and breakdown types for tests.
#pragma once

#include <string>
#include <vector>

#include "keyed_section_text.h"

namespace custtest {

// Builds section texts from short rows of strings, so a test names only the values it cares about.
// Each builder turns its rows into TextRow lists and passes them with the column names to
// KeyedSectionText. In KPITypeRow the first four fields come from the caller in brace order, and
// the last three default to a BUG type measured by COUNT with no description.
struct KPITypeRow {
  std::u16string id, name, isTemplate, tolerance;
  std::u16string description = u"", entityType = u"BUG", measurementType = u"COUNT";
};

// The KPI types; nameItem is the row item that carries KPIT_NAME.
inline std::u16string KPITypesText(const std::u16string& digest, const std::vector<KPITypeRow>& rows,
                                   const std::u16string& nameItem = u"c2") {
  std::vector<TextRow> textRows;
  for (const KPITypeRow& r : rows) {
    // Values match the column names below by position, twelve of each, so both lists must change
    // together. The last five are the same for every row, and tests expect them literally.
    textRows.push_back({r.id, r.name, r.isTemplate, r.tolerance, r.description, r.entityType, r.measurementType,
                        u"7", u"Y", u"SUM", u"BG_X", u"{F}"});
  }
  return KeyedSectionText(digest,
                          {u"KPIT_ID", u"KPIT_NAME", u"IS_TEMPLATE", u"KPIT_DEFAULT_TOLERANCE", u"KPIT_DESCRIPTION",
                           u"KPIT_ENTITY_TYPE", u"KPIT_MEASUREMENT_TYPE", u"KPIT_DEFAULT_TARGET_VALUE",
                           u"KPIT_TREND_GROWS", u"KPIT_NUM_FUNCTION_NAME", u"KPIT_NUM_FUNCTION_FIELD",
                           u"KPIT_DEN_FILTER"},
                          textRows, {u"c1", nameItem});
}

// "Defects" (id 5, from the template) and "Velocity" (id 6, tolerance 3), KPIT_NAME carried as "N".
inline std::u16string DefectsAndVelocityText(const std::u16string& digest = u"k-1") {
  return KPITypesText(digest, {{u"5", u"Defects", u"Y", u"0"}, {u"6", u"Velocity", u"N", u"3"}}, u"N");
}

struct BreakdownRow {
  std::u16string id, kpiTypeId, name, enabled;
};

inline std::u16string BreakdownTypesText(const std::u16string& digest, const std::vector<BreakdownRow>& rows) {
  std::vector<TextRow> textRows;
  // Six values for six columns, again by position; the filter and the group-by column are fixed.
  for (const BreakdownRow& r : rows) textRows.push_back({r.id, r.kpiTypeId, r.name, r.enabled, u"{F}", u"BG_OWNER"});
  return KeyedSectionText(digest,
                          {u"KPIBT_ID", u"KPIBT_KPIT_ID", u"KPIBT_NAME", u"KPIBT_ENABLED", u"KPIBT_FILTER",
                           u"KPIBT_GROUP_BY_SF_COLUMN_NAME"},
                          textRows);
}

}  // namespace custtest
