// The ids of new risk-based testing questions and answers: two process-wide counters, each giving
// -100, -101, ... Every question or answer made takes one, also one then loaded from a section
// text. Safe on any thread: no two calls get one id.
#pragma once

#include "kx/windows.h"

namespace Global {

LONG NextRBTQuestionId();
LONG NextRBTAnswerId();

}  // namespace Global
