// The data type of a customization field (a KxAPI_DATATYPES value) and what each type a client
// may set stands for. Pure functions of the field's texts.
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

// The type of a type text ("number", "float", "char", "memo", "date", "time", "datetime", any
// letter case); false for any other text.
bool TypeOfTypeText(const WCHAR* text, LONG& type);

// The type an edit style stands for ("UserCombo" 8, "TreeCombo" is not one of them); -1 when the
// edit style decides nothing.
LONG TypeOfEditStyle(const WCHAR* editStyle);

// What a type put sets: the user column type, the edit style, whether the field may group and
// whether filtering is switched off.
struct FieldTypeSetting {
  LONG type;
  const WCHAR* userColumnType;
  const WCHAR* editStyle;
  bool canGroup;
  bool noFilter;
};

// The setting of a type a client may set; null for any other.
const FieldTypeSetting* SettingOfType(LONG type);

// The types that may hold several values (the lists of trees, cycles, hosts, ...; not the user
// list).
bool TypeHoldsMultipleValues(LONG type);

// The string and memo types (the ones with an output sanitization).
inline bool IsTextType(LONG type) { return type == 3 || type == 4; }
