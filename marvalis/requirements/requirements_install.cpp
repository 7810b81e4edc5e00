#include "requirements/requirements_install.h"

#include "framework/factory_version_control.h"
#include "requirements/undo_checkout.h"

namespace {

// The undo operation installed before ours; the module entry attaches and detaches on one thread.
Global::UndoCheckOutOperation g_replacedUndo = nullptr;

}  // namespace

namespace Global {

void InstallRequirements() { g_replacedUndo = SetUndoCheckOutOperation(&UndoCheckout); }

void RemoveRequirements() {
  const UndoCheckOutOperation current = SetUndoCheckOutOperation(g_replacedUndo);
  if (current != &UndoCheckout) static_cast<void>(SetUndoCheckOutOperation(current));
  g_replacedUndo = nullptr;
}

}  // namespace Global
