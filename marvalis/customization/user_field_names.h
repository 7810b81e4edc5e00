// The naming rules of user-defined fields: the user-field token in a column name, the number
// behind it, the lowest free number, the column name of a new field and its default label.
#pragma once

#include <vector>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// "_USER_TEMPLATE_" in a template project, "_USER_" otherwise.
const WCHAR* UserFieldToken(bool templateProject);

// The position of the token in the column name when it stands after the first character
// (compared without regard to case); -1 otherwise.
int UserTokenPosition(const CBstr& column, const WCHAR* token);

// The decimal number behind the token at position (0 when there are no digits).
LONG UserFieldNumber(const CBstr& column, int tokenPosition, const WCHAR* token);

// The lowest number from 1 upward that the sorted walk of the used numbers reaches free: used
// 1, 2, 4 gives 3; 2, 3 gives 1; none gives 1.
LONG LowestFreeUserFieldNumber(std::vector<LONG> used);

// prefix_USER_0n (n below 10) or prefix_USER_n; with _USER_TEMPLATE_ in a template project.
CBstr UserFieldColumnName(const CBstr& prefix, LONG number, bool templateProject);

// The column name when no label of the given ones begins with it (without regard to case);
// otherwise the column name and "(N)", N one above the largest number of the labels of the form
// column name "(" number ")" (0 when none has that form).
CBstr DefaultUserFieldLabel(const CBstr& column, const std::vector<CBstr>& activeLabels);

}  // namespace Global
