// CSettingsValue: one value of a common-settings category as the server's settings record gives
// it (items "Name", "Value" and "IS_SYSTEM").
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CFRec;

class CSettingsValue {
 public:
  CSettingsValue() = default;
  CSettingsValue(const CBstr& name, const CBstr& value, LONG state, const CBstr& isSystem, bool hasValue);
  // From the record read last: state 0, has-value only when the record carries "Value", "N" for
  // a record without "IS_SYSTEM".
  explicit CSettingsValue(const CFRec& record);

  CBstr name_;
  CBstr value_;
  LONG state_ = 0;  // 0 for a value read from the server
  CBstr isSystem_ = u"N";
  bool hasValue_ = false;
};
