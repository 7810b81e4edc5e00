// One process-wide interface pointer that the connection stores from a caller-supplied object
// and hands to every connection it creates. The slot holds one reference, released at process
// exit.
#pragma once

#include "kx/unknwn.h"

namespace Global {

// Keeps a reference to helper (null empties the slot) and releases the one held before; setting
// the pointer already held changes nothing.
void SetProcessHelper(IUnknown* helper);
// The pointer held, with a reference for the caller; null when the slot is empty.
IUnknown* GetProcessHelper();

}  // namespace Global
