// Where a customization root loads its sections: everything on the caller's thread (synchronous),
// or the lists and the users apart from the others (background). The background loader and the
// cache files are not built yet, so both modes load on the caller's thread; what the mode still
// changes is which locks the root makes and how a load takes the load semaphore (load_locks.h).
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;

enum class CustomizationLoadMode { kSynchronous, kBackground };

namespace Global {

// The rule, from its three inputs:
// - the client type "Marvalis" (any letter case), the object model's default, loads synchronously;
// - otherwise a project parameter DISABLE_ASYNC_CUSTOMIZATION_LOAD that is not empty decides
//   alone: "Y" (any letter case) synchronous, anything else background;
// - without one (null: the project's parameters cannot be had; or empty) the site parameter of the
//   same name decides the same way.
// Null texts read as empty.
CustomizationLoadMode DecideLoadMode(const WCHAR* clientType, const WCHAR* siteParameter,
                                     const WCHAR* projectParameter);

// The rule with the inputs of the link: the client type of its login, the site parameter of its
// login, and the project parameter among the project data's project parameters (absent when the
// project data cannot be had). Without a login the client type reads as empty. Takes no lock but
// the project map's structure lock; never raises.
CustomizationLoadMode DecideLoadMode(const CRemApiLinkXPtr& link);

}  // namespace Global
