// The parameter texts of a design step: the check of the parameter names written into a new
// description or expected result, and the record of the parameter changes a post sends.
#pragma once

#include <string>

#include "kx/types.h"

class CKxBaseField;

namespace design_step_text {

// S_OK when every name between markers in the text (trimmed; "<<<" and ">>>", or "&lt;&lt;&lt;"
// and "&gt;&gt;&gt;" in HTML text) passes the entity's check of a parameter name (field TP_NAME);
// otherwise that check's error for the first failing name. A name has "&nbsp;" read as a blank and
// CR LF removed; its type is not split off, so a typed name is refused. The check ends at an
// opening marker without a closing one.
HRESULT CheckParameterNames(CKxBaseField& entity, const std::u16string& text);

// The PARAMS record of a post: the names (each "<test id>~<name>", compared without case) whose
// type changed (TYPE), that are gone (DEL) or new (ADD) between the old and the new pair of texts,
// and IS_PARAM "Y" or "N" when the step gains its first or loses its last parameter. Empty when
// nothing changed.
std::u16string ParameterChanges(LONG testId, const std::u16string& oldDescription,
                                const std::u16string& oldExpected, const std::u16string& newDescription,
                                const std::u16string& newExpected);

}  // namespace design_step_text
