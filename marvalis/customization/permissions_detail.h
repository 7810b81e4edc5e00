// Helpers shared by the files of the permissions section.
#pragma once

#include "customization/section_operation.h"
#include "kx/comutil.h"
#include "kx/windows.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"

namespace PermissionsDetail {

constexpr UINT kNotInitializedText = 266;     // "%s are not initialized."
constexpr UINT kNoPermissionText = 362;       // "You do not have the required permissions to execute this action."
constexpr LONG kUnexpected = 5000;            // KxOLE_UNEXPECTED
constexpr LONG kGroupNotFound = 1480;         // USERSGROUP_E_NOT_FOUND
constexpr LONG kGeneralError = 1002;          // KxOLE_GENERROR
inline constexpr WCHAR kNotInPredefinedSet[] = u"The parameter value is not in the predefined value set.";
inline constexpr WCHAR kInvalidEntityName[] = u"Invalid entity name has been specified.";

// The rules-map key of a column and a group: "%s,%ld".
CBstr RuleKey(const WCHAR* column, LONG groupId);
// 5200 "Permissions are not initialized.": a step that needs metadata the section has not read.
HRESULT NotInitialized();

}  // namespace PermissionsDetail
