// The new-defect form of the suite's client, made for the current connection on first use. Its
// classes are outside this system: the form is created in process by class id and driven late-bound
// (Connection, NewBugFieldValue(field), ShowNewBugForm).
#pragma once

#include <cstdint>

#include "kx/types.h"

// The form class of an object model: from 800 on, 720 and 750 the older one; null for any other.
const CLSID* NewBugFormClass(int32_t version);
// 0 with FlatApiState::newBugForm holding the form (or still empty while the current connection has
// no open project); 71 with the reason as the last error text when it cannot be made. A failed
// activation leaves it empty so that the next call tries again. Call inside the export boundary.
int32_t EnsureNewBugForm();
// Lets the form go, so that the next use makes it for the connection then current (KxAPI_InitKxClient).
void ForgetNewBugForm() noexcept;
