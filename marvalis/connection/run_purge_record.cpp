/*
 * Writes a purge request as the server's record text and reads the server's answer back into run
 * numbers and test pairs. RecordText and ReadReply share no state; both rest on CFRec, the first
 * appending items in a fixed order, the second reading records nested as values inside the reply's
 * first record. Trouble while writing is raised as an exception, whereas a reply without a first
 * record adds nothing to the output vectors.
 */
#include "connection/run_purge_record.h"

#include <cstdio>

#include "kx/comerror.h"
#include "kx/oledate.h"
#include "kx/variant.h"
#include "runtime/dates/tilde_numbers.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/records/cfrec.h"
#include "runtime_errors.h"

namespace RunPurge {
namespace {

constexpr UINT kInvalidParameterTypeText = 234;
constexpr LONG kPurgeByDateUnits = 5;

bool IsCountOrText(VARTYPE vt) {
  return vt == VT_BSTR || vt == VT_I1 || vt == VT_I2 || vt == VT_I4 || vt == VT_INT;
}

// The time of day is dropped and nothing is zero-padded: 45000.75 gives "3/15/2023".
CBstr DateText(DATE date) {
  SYSTEMTIME time{};
  if (!VariantTimeToSystemTime(date, &time))
    throw CGenException(KxOLE_INVALID_PARAM, CBstrFromResourceId(kInvalidParameterTypeText).GetString());
  char text[48];
  std::snprintf(text, sizeof text, "%ld/%ld/%ld", static_cast<long>(time.wMonth), static_cast<long>(time.wDay),
                static_cast<long>(time.wYear));
  std::u16string wide;
  for (const char* c = text; *c; ++c) wide.push_back(static_cast<char16_t>(*c));
  return CBstr(wide.c_str());
}

// The result is built before VariantClear frees the converted string; a null string becomes an
// empty text.
CBstr TextOf(const VARIANT& value) {
  VARIANT text;
  VariantInit(&text);
  const HRESULT hr = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(hr)) throw _com_error(hr);
  CBstr result(text.bstrVal ? text.bstrVal : u"");
  VariantClear(&text);
  return result;
}

}  // namespace

CBstr RecordText(const Request& request) {
  CFRec record;
  record.AddItem(u"IDS", request.testSetFilter);
  record.AddItem(u"KEEPLAST", CBstr(static_cast<int>(request.keepLast)).GetString());
  record.AddItem(u"UNITS", CBstr(static_cast<int>(request.unitCount)).GetString());
  if (request.stepsOnly) record.AddItem(u"STEPS_ONLY", u"Y");
  if (request.dateUnit && request.dateUnit->vt == VT_DATE) {
    record.AddItem(u"OLDERDATE", DateText(request.dateUnit->date).GetString());
    // Reached only for a VT_DATE variant, so a unit count of 5 with a number or text adds no
    // KXDATE_PURGE.
    if (request.unitCount == kPurgeByDateUnits) record.AddItem(u"KXDATE_PURGE", u"5");
  } else if (request.dateUnit && IsCountOrText(request.dateUnit->vt)) {
    record.AddItem(u"OLDERTHAN", TextOf(*request.dateUnit).GetString());
  }
  record.AddItem(u"RUNS", request.runFilter);
  return record.GetRecordString();
}

// Appends to both vectors without clearing them, so earlier entries stay.
void ReadReply(const CBstr& reply, std::vector<LONG>& runs, std::vector<PurgedTest>& tests) {
  CFRec first(reply);
  if (first.ReadRecord() != 1) return;
  if (const WCHAR* runsText = first.GetValue(u"RUNS")) {
    CFRec run(runsText);
    while (run.ReadRecord() == 1) runs.push_back(run.GetLongValue(u"ID"));
  }
  if (const WCHAR* testsText = first.GetValue(u"TSTESTS")) {
    CFRec test(testsText);
    while (test.ReadRecord() == 1) {
      const WCHAR* id = test.GetValue(u"ID");
      if (!id) continue;
      LONG instance = 0, testId = 0, unused = 0;
      // An ID of "12~7~0" yields instance 12 and test 7; the third number is dropped.
      Global::ParseTildeNumbers(id, instance, testId, unused);
      tests.push_back({instance, testId});
    }
  }
}

}  // namespace RunPurge
