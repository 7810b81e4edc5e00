/*
 * Builds the field customization of the sample project and answers the lookup that its by-code
 * field leads to. The severity field stores a number and names a reference table;
 * SampleByCodeValues supplies the names for those numbers. Both return record text and keep no
 * state.
 */
#include "sample_fields.h"

#include "support/server/fields_section.h"
#include "support/server/http_head.h"

namespace kxsample {

namespace {

// Shared by the field row and the lookup, so the table a client reads from the section is the one
// that gets answered.
constexpr const char* kSeverities = "SEVERITIES";

}  // namespace

std::string SampleFieldsSection() {
  using kxtest::FieldRow;
  return kxtest::FieldsSectionText(
      "1", {
               FieldRow("BUG", "BG_BUG_ID", "Defect ID", "number", true, true,
                        {{"SF_IS_KEY", "Y"}, {"SF_KEY_ORDER", "1"}, {"SF_FIELD_SIZE", "4"}}),
               FieldRow("BUG", "BG_SUMMARY", "Summary", "char", true, true, {{"SF_IS_REQUIRED", "Y"}}),
               FieldRow("BUG", "BG_STATUS", "Status", "char", true, true,
                        {{"SF_EDIT_STYLE", "ListCombo"}, {"SF_IS_CANFILTER", "Y"}}),
               FieldRow("BUG", "BG_SEVERITY_CODE", "Severity", "number", true, true,
                        {{"SF_IS_BY_CODE", "Y"},
                         {"SF_REFERENCE_TABLE", kSeverities},
                         {"SF_REFERENCE_NAME_COLUMN", "SV_NAME"},
                         {"SF_REFERENCE_ID_COLUMN", "SV_ID"}}),
               FieldRow("BUG", "BG_USER_01", "Found in build", "char", true, false),
               FieldRow("BUG", "BG_USER_02", "BG_USER_02", "char", false, false),
               FieldRow("TEST", "TS_TEST_ID", "Test ID", "number", true, true, {{"SF_IS_KEY", "Y"}}),
               FieldRow("TEST", "TS_NAME", "Test Name", "char", true, true, {{"SF_IS_REQUIRED", "Y"}}),
               FieldRow("DESSTEPS", "DS_STEP_NAME", "Step Name", "char", true, true),
               FieldRow("STEP", "ST_STEP_NAME", "Step Name", "char", true, true),
           });
}

// Table names match without regard to case, so a record asking for "severities" gets the three
// values 1 Low, 2 Medium and 3 High. If no record names the table, the answer is an empty string.
// The caller handles the FieldRecordError of an unreadable request.
std::string SampleByCodeValues(const std::string& request) {
  std::string answer;
  for (const kxtest::FieldItems& record : kxtest::ReadFieldRecords(request)) {
    for (const auto& [name, value] : record) {
      if (kxtest::EqualsNoCase(name, "SF_REFERENCE_TABLE") && kxtest::EqualsNoCase(value, kSeverities))
        answer += kxtest::ByCodeAnswerRecord(kSeverities, "SV_NAME", {{1, "Low"}, {2, "Medium"}, {3, "High"}});
    }
  }
  return answer;
}

}  // namespace kxsample
