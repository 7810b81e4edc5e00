// The check of one filter condition: the tokens in the order the filter language allows, each value
// normalised (date words, user groups) and converted to the server's form, or a refusal with the
// column's error prefix and the message of the fault.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class IFilterColumns;
class IFilterValueConverter;

struct ConditionCheck {
  CBstr column;  // empty for the by-type date conversions
  LONG dataType = 0;
  IFilterColumns* columns = nullptr;
  const IFilterValueConverter* converter = nullptr;
  // A date period may follow "=" (the date converters' by-type members ask for it).
  bool allowEqualsBeforeDateWord = false;
  // Off: the tokens are only joined, nothing is checked.
  bool validate = true;
  // "Filter error in field < label > : ", put before every message of a refusal.
  CBstr errorPrefix;
};

// S_OK with the logical text (the tokens joined by one space), or the refusal as an HRESULT with
// error information. The own refusals are FILTER_E_INVALIDVALUE or FILTER_E_INVALIDPATH_ATTR with
// the prefix and the message; the failures of the converter and of the user-group look-up come
// back unchanged.
HRESULT CheckCondition(const ConditionCheck& check, const CBstr& text, CBstr& logical);

// Whether the column's values are tree paths (tree-node and release-tree data types, or a
// "TreeCombo" reference column).
bool IsTreeConditionColumn(const ConditionCheck& check);
