// The hives on disk. All calls are made with RegistryMutex() held.
#pragma once

#include <functional>
#include <mutex>

#include "registry_tree.h"

namespace kx::sys {

enum class HiveId { kLocalMachine, kCurrentUser };

std::mutex& RegistryMutex();

// The current tree of a hive, read again first when its file changed. Null with *error set
// (ERROR_REGISTRY_CORRUPT, ERROR_CANTREAD) when the file cannot be used.
RegistryKey* ReadHive(HiveId hive, LONG* error);

// Runs `change` on the newest tree under the cross-process lock and writes the hive back when
// it returns ERROR_SUCCESS and reports a change. A failed write drops the change.
LONG ChangeHive(HiveId hive, const std::function<LONG(RegistryKey& root, bool* changed)>& change);

// Forgets every loaded hive (the platform root changed).
void ForgetHives();

}  // namespace kx::sys
