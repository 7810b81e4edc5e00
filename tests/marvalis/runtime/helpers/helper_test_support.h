// What the helper tests share: the thread's error description.
#pragma once

#include <string>

#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "support/com_text.h"
#include "support/error_text.h"

namespace helpers_test {

using kxtest::TakeErrorDescription;

}  // namespace helpers_test
