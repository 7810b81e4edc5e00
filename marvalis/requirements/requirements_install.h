// What the requirements folder installs into the layers below it when the module attaches: the
// undo of a check-out that the versioned factories share (undo_checkout.h). Its classes and their
// entities' data creators come with the folder's list of built classes (the module's loop).
#pragma once

namespace Global {

// Installs the folder's operations; called once by the module entry after the built classes.
void InstallRequirements();
// Puts back what InstallRequirements replaced, where the folder's operation is still installed.
void RemoveRequirements();

}  // namespace Global
