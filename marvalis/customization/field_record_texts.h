// The texts of one field's values as its changes record carries them, which are also the
// values the project's system fields are defined by: flags "Y" or "N", numbers in decimal, the
// root id in decimal or empty, the masks as texts. A field that is neither a system field nor
// active carries an empty root id, user label and user column type.
#pragma once

#include <vector>

#include "customization/customization_field.h"
#include "customization/section_text.h"

namespace Global {

// Adds the field's changes record: exactly the 43 items, in their order. newBugMask is the
// new-defect visibility mask to write (the field's, with a mask not yet computed replaced).
void AddFieldChangesRecord(const CCustomizationField::State& state, const CBstr& newBugMask,
                           CChangesTextWriter& writer);

// The 0-based position of an item of the changes record by its name (any letter case); -1 for
// a name that is not one of the 43.
int FieldItemIndex(const WCHAR* item);
// The text of the item at that position (0 to 42).
CBstr FieldItemText(const CCustomizationField::State& state, const CBstr& newBugMask, int index);

// The names of the 43 items in record order.
const std::vector<const WCHAR*>& FieldChangesItems();

}  // namespace Global
