// One parameter of a parameter collection: its name as found or loaded, its value and state.
#pragma once

#include <string>

#include "kx/types.h"

struct ParamItem {
  ParamItem(std::u16string itemName, std::u16string itemType) : name(std::move(itemName)), type(std::move(itemType)) {}

  LONG valueRowId = -1;       // the stored value's row (SP_ID), -1 when none
  LONG testParameterId = -1;  // the test parameter's id, -1 when none
  std::u16string name;        // may carry an owner prefix: owner, "~", name
  std::u16string value;
  std::u16string type;  // the text found before the separator; empty when none
  bool isNull = true;   // no value yet
  LONG referenceCount = 1;
  bool deleted = false;
  std::u16string baseValue;
  bool hasBaseValue = false;
  bool modified = true;  // the value or the state changed since loading or saving
};
