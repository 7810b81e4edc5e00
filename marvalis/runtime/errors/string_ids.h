// Ids of the module's strings (module_strings.cpp) that several subsystems raise. A string that one
// file alone raises keeps its id in that file.
#pragma once

#include "kx/windows.h"

inline constexpr UINT kLockedByString = 250;              // "The Object is locked by : %s"
inline constexpr UINT kNoCommandPermissionString = 258;   // "... permissions to create the Command object. ..."
inline constexpr UINT kNoCustomizationPermissionString = 265;  // "... permissions to get customization object."
inline constexpr UINT kFieldReadOnlyString = 361;         // "Field is read-only."
inline constexpr UINT kNoPermissionString = 362;          // "You do not have the required permissions to execute this action."
inline constexpr UINT kPropertyReadOnlyString = 367;      // "Can't modify read-only property."
