// The filter condition that picks subject folders by their exact name (AL_DESCRIPTION), for the
// tree manager's quick path lookup and the subject node's child search.
#pragma once

#include "runtime/strings/cbstr.h"

namespace Global {

// The name always in double quotes, each backslash and double quote in it escaped with a backslash
// as the filter texts escape a literal value, so a name holding a double quote or ending in a
// backslash stays one quoted value.
CBstr SubjectNameCondition(const CBstr& name);

}  // namespace Global
