// Small helpers of the customization tests: texts of the object model's strings and the thread's
// error information.
#pragma once

#include <string>

#include "kx/errorinfo.h"
#include "runtime/strings/cbstr.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/string_text.h"

namespace customization_test {

using kxtest::Text;

using kxtest::TakeErrorDescription;

}  // namespace customization_test
