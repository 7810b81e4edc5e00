// One cached alert of an owner (an alertable entity, or the connection-wide manager) and the
// texts it is read from and written to: the description, which is plain text or a field record
// with DESCRIPTION and SUBJECT items, and the date, "year-month-day hour:minute:second".
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CFRec;

// The alert types of the ALERT table (ALERT_TYPE of the type library).
enum : LONG { kTraceabilityAlert = 0, kFollowUpAlert = 1, kCommonAlert = 2 };

struct CAlertRecord {
  LONG id = -1;  // -1 while not created on the server
  LONG type = kCommonAlert;
  LONG status = 0;  // 0: new (unread); any other value: read
  CBstr description;
  CBstr date;
  LONG key1 = -1;
  LONG key2 = -1;
  LONG key3 = -1;
  CBstr entityType;  // "BUG", "REQ", "TEST" or "TESTCYCL"

  // The record's AT_ID, AT_ALERT_TYPE, AT_ALERT_STATUS (decimal, 0 when absent), AT_DESCRIPTION
  // and AT_DATE; keys and entity type are left as they are.
  void ReadValues(const CFRec& record);
  // The DESCRIPTION item of a field-record description, else the description itself.
  CBstr DescriptionText() const;
  // The SUBJECT item of a field-record description, else "Tracebility Alert".
  CBstr SubjectText() const;
};

namespace Global {

// True for "REQ", "BUG", "TEST" and "TESTCYCL", without regard to case.
bool IsAlertEntityType(const CBstr& type);

// The date text as a DATE; E_INVALIDARG for a text that is not a complete valid date.
HRESULT AlertDateToVariantTime(const CBstr& text, DATE& date);
// The DATE written "%d-%02d-%02d %02d:%02d:%02d"; E_INVALIDARG for a value that is not a valid DATE.
HRESULT VariantTimeToAlertDate(DATE date, CBstr& text);

}  // namespace Global
