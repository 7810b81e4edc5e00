// The error codes and texts of the customization field (the string ids are those of the module's
// string table).
#pragma once

#include "kx/types.h"

const LONG kFieldGeneralError = 1002;     // KxOLE_GENERROR
const LONG kFieldCanUpdateUdfs = 1076;    // KxOLE_CAN_UPDATE_UDFS
const LONG kFieldInvalidParam = 5100;     // KxOLE_INVALID_PARAM
const LONG kFieldInvalidParamEnum = 5105; // KxOLE_INVALID_PARAM_ENUM
const LONG kFieldInvalidRequest = 5210;   // KxOLE_INVALID_REQUEST

const UINT kNotInPredefinedSetText = 217;    // "The parameter value is not in the predefined value set."
const UINT kInvalidFieldTypeDefinitionText = 309;  // "Invalid field type definition."
const UINT kInvalidFieldTypeText = 314;      // "Invalid field type."
const UINT kNoFieldsOfEntityText = 318;    // "There are no customization fields for the specified entity."
const UINT kInvalidFieldNameText = 319;      // "Invalid customization field name"
const UINT kDuplicateFieldNameText = 320;    // "Duplicate field name"
const UINT kMultiValueUnchangeableText = 321;  // "MultiValue property of field '%s' can't be changed"
const UINT kGroupNotFoundText = 365;         // "Failed to find user group."
const UINT kListOfOtherProjectText = 663;    // "You cannot assign lists from other projects to local project fields."

constexpr const char16_t* kToMemoText = u"Can't change field type to memo";
constexpr const char16_t* kFromMemoText = u"Can't change memo field type";
