// Routines of the flat API on the connection's entity objects.
#pragma once

#include <string>

#include "kx/oaidl.h"

// True when the entity's VCS property, read late-bound, holds an object (the entity is under
// version control). An entity that is no automation object, a failing read or any answer but a
// non-null object give false; never raises.
bool HasVersionControl(const VARIANT& entity);

// The default name of a new run: "Run " (translated) then the local time's month "-" day " "
// hour "-" minute "-" second, each without leading zeros.
std::u16string MakeDefaultRunName();
