// The project's alert manager (the connection-wide cache of the user's alerts). The alert layer
// installs the maker that creates one bound to a server link; until it does, asking for the alert
// manager fails with a clear error. The object answers IAlertManagerInternal, through which the
// project's shutdown empties its alert list.
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;

namespace Global {

// Creates a new alert manager holding a copy of the link, one reference for the caller.
typedef HRESULT (*AlertManagerMaker)(const CRemApiLinkXPtr& link, IUnknown** manager);

// Installs the maker (null removes it). Returns the one installed before.
AlertManagerMaker SetAlertManagerMaker(AlertManagerMaker maker);

// E_POINTER for a null output; E_NOTIMPL, with the error information "The alert manager is not
// available.", while no maker is installed; else the maker's answer (its exceptions pass).
[[nodiscard]] HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, IUnknown** manager);

}  // namespace Global
