/*
 * Starts and ends the shared units of a module by running one table of steps over a single state
 * object. SharedModuleStart runs the table from top to bottom and SharedModuleEnd from bottom to
 * top, so COM is initialised first and released last. The state's mutex is held while the steps
 * run, so a step must not call SharedCommandLine, which locks the same non-recursive mutex.
 */
#include "module/shared_module.h"

#include <mutex>

#include "entity/clipboard_formats.h"
#include "kx/com/activation.h"
#include "kx/locale.h"
#include "log/debug_log.h"
#include "module/module_steps.h"
#include "text/string_methods.h"
#include "translate/language_settings.h"

namespace {

struct ModuleState {
  std::mutex mutex;
  bool started = false;
  bool comInitialised = false;
  StringList commandLine;
};

// The object is never deleted, so its mutex stays usable even while static objects are being
// destroyed.
ModuleState& State() {
  static auto* state = new ModuleState;
  return *state;
}

using Step = ModuleStep<ModuleState>;

void StartCom(ModuleState& state) {
  // Success includes S_FALSE, for a thread where COM was already initialised, and that call needs
  // its CoUninitialize too. A failed call must not be balanced, hence the flag. Both calls belong
  // on the same thread.
  state.comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void EndCom(ModuleState& state) {
  if (state.comInitialised) CoUninitialize();
  state.comInitialised = false;
}

void StartFarEast(ModuleState&) { TakeFarEastValues(GetUserDefaultLCID()); }

void StartLanguage(ModuleState&) { StartLanguageSettings(); }

void EndLanguage(ModuleState&) { EndLanguageSettings(); }

void StartCommandLine(ModuleState& state) { ParseCommandLine(state.commandLine); }

void EndCommandLine(ModuleState& state) { state.commandLine.clear(); }

// On a restart the logger from the first start is still there, so InitDebugLog keeps it and does
// not read the settings again.
void StartDebugLog(ModuleState&) { InitDebugLog(); }

void StartClipboardFormats(ModuleState&) { RegisterClipboardUnitFormats(); }

void EndClipboardFormats(ModuleState&) { ForgetClipboardFormats(); }

void StartEntityUtilities(ModuleState&) { RegisterEntityUtilityFormats(); }

// Fills the end slot of steps with nothing to undo, because EndModuleSteps calls every entry
// without a null check.
constexpr auto Nothing = NoModuleStep<ModuleState>;

// The debug log lives until the process ends: it has no end step.
constexpr Step kSteps[] = {
    {u"COM", StartCom, EndCom},
    {u"far-east values", StartFarEast, Nothing},
    {u"language settings", StartLanguage, EndLanguage},
    {u"command line", StartCommandLine, EndCommandLine},
    {u"debug log", StartDebugLog, Nothing},
    {u"clipboard formats", StartClipboardFormats, EndClipboardFormats},
    {u"entity utilities", StartEntityUtilities, Nothing},
};

}  // namespace

void SharedModuleStart() { StartModuleSteps(kSteps, State()); }

void SharedModuleEnd() { EndModuleSteps(kSteps, State()); }

std::vector<std::u16string> SharedModuleStepNames() { return ModuleStepNames(kSteps); }

StringList SharedCommandLine() {
  ModuleState& state = State();
  // The list is copied under the lock; it is empty before the first start and after an end.
  std::lock_guard lock(state.mutex);
  return state.commandLine;
}
