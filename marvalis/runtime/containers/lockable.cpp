#include "runtime/containers/lockable.h"

CBase::~CBase() = default;

// The two strings go first, then the CBase part, as member and base destruction order gives.
CLockable::~CLockable() = default;
