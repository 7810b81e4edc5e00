// What the alert subsystem reads of a cached alert (CAlertRecord) and the texts it is read from and
// written to: the description, which is plain text or a field record with DESCRIPTION and SUBJECT
// items, and the date, "year-month-day hour:minute:second".
#pragma once

#include "kx/windows.h"
#include "runtime/small_records/alert_record.h"
#include "runtime/strings/cbstr.h"

class CFRec;

// The alert types of the ALERT table (ALERT_TYPE of the type library).
enum : LONG { kTraceabilityAlert = 0, kFollowUpAlert = 1, kCommonAlert = 2 };

namespace Global {

// A record of the given type, status 0, the description and the date; id -1 and no keys.
CAlertRecord NewAlertRecord(LONG type, const CBstr& description, const CBstr& date);
// The record's AT_ID, AT_ALERT_TYPE, AT_ALERT_STATUS (decimal, 0 when absent), AT_DESCRIPTION and
// AT_DATE, with the given keys and entity type.
CAlertRecord ReadAlertRecord(const CFRec& record, LONG key1, LONG key2, LONG key3, const CBstr& entityType);
// The DESCRIPTION item of a field-record description, else the description itself.
CBstr AlertDescriptionText(const CAlertRecord& record);
// The SUBJECT item of a field-record description, else "Tracebility Alert".
CBstr AlertSubjectText(const CAlertRecord& record);

// True for "REQ", "BUG", "TEST" and "TESTCYCL", without regard to case.
bool IsAlertEntityType(const CBstr& type);

// The date text as a DATE; E_INVALIDARG for a text that is not a complete valid date.
HRESULT AlertDateToVariantTime(const CBstr& text, DATE& date);
// The DATE written "%d-%02d-%02d %02d:%02d:%02d"; E_INVALIDARG for a value that is not a valid DATE.
HRESULT VariantTimeToAlertDate(DATE date, CBstr& text);

}  // namespace Global
