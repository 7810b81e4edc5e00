/*
 * Maps field type texts and edit styles to type numbers, and type numbers to the settings they
 * imply, by searching constant tables. The text searches ignore letter case and treat null as an
 * empty text, which matches no entry.
 */
#include "customization/field_type.h"

#include <iterator>

namespace {

struct NamedType {
  const WCHAR* name;
  LONG type;
};

// Several types share the text "char", which gives 3 here; the edit style has to tell them apart,
// as "UserCombo" does with 8.
const NamedType kTypeTexts[] = {
    {u"number", 0}, {u"float", 2}, {u"char", 3}, {u"memo", 4}, {u"date", 5}, {u"time", 6}, {u"datetime", 25},
};

const NamedType kEditStyles[] = {
    {u"UserCombo", 8},
    {u"CycleCombo", 9},
    {u"HostCombo", 10},
    {u"CycleTreeCombo", 12},
    {u"ReqTreeCombo", 13},
    {u"ReqTypeCombo", 14},
    {u"ReleaseSingleTreeCombo", 15},
    {u"ReleaseMultiTreeCombo", 16},
    {u"ReleaseCycleSingleTreeCombo", 17},
    {u"ReleaseCycleMultiTreeCombo", 18},
    {u"AppEntityTreeCombo", 19},
    {u"ChangeEntityTreeCombo", 20},
    {u"BaselineSingleTreeCombo", 23},
    {u"ResourceTreeCombo", 26},
    {u"EncryptedField", 27},
    {u"AppComponentEntityCombo", 28},
    {u"EncryptedFieldEx", 29},
};

// Narrower than the edit styles above: "ReqTreeCombo" gives 13, but SettingOfType(13) is null.
// Type 8 yields "char", "UserCombo", grouping allowed and filtering left on.
const FieldTypeSetting kSettings[] = {
    {0, u"number", u"", false, false},
    {2, u"float", u"", false, false},
    {3, u"char", u"", false, false},
    {4, u"memo", u"", false, false},
    {5, u"date", u"DateCombo", false, false},
    {6, u"time", u"", false, false},
    {7, u"char", u"TreeCombo", true, false},
    {8, u"char", u"UserCombo", true, false},
    {9, u"char", u"CycleCombo", false, false},
    {10, u"char", u"HostCombo", false, false},
    {25, u"datetime", u"", false, false},
    {27, u"char", u"EncryptedField", false, true},
    {29, u"char", u"EncryptedFieldEx", false, true},
};

const LONG kMultiValueTypes[] = {7, 9, 10, 11, 12, 13, 19, 20, 24, 26, 28};

}  // namespace

bool TypeOfTypeText(const WCHAR* text, LONG& type) {
  for (const NamedType& entry : kTypeTexts) {
    if (lstrcmpiW(text ? text : u"", entry.name) == 0) {
      type = entry.type;
      return true;
    }
  }
  return false;
}

LONG TypeOfEditStyle(const WCHAR* editStyle) {
  for (const NamedType& entry : kEditStyles) {
    if (lstrcmpiW(editStyle ? editStyle : u"", entry.name) == 0) return entry.type;
  }
  return -1;
}

// The result points into the constant table, so it stays valid and the caller must not free it.
const FieldTypeSetting* SettingOfType(LONG type) {
  for (const FieldTypeSetting& setting : kSettings) {
    if (setting.type == type) return &setting;
  }
  return nullptr;
}

bool TypeHoldsMultipleValues(LONG type) {
  for (LONG held : kMultiValueTypes) {
    if (held == type) return true;
  }
  return false;
}
