// Which tables a factory groups its lists by: every table except the folder, tree, release,
// library, asset, dashboard and analysis tables and a few others whose lists are never grouped.
#pragma once

#include "kx/windows.h"

namespace Global {

// False for the tables without grouping (names compared case-sensitively), true for all others.
bool IsGroupingSupportedTable(const WCHAR* table);

}  // namespace Global
