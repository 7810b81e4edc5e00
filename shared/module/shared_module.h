// Start and end of the shared units in a module. Each deliverable's entry calls
// SharedModuleStart() once when it is loaded, before its own start steps, and SharedModuleEnd()
// when it is unloaded, after its own end steps, so that its objects are released while COM is
// still initialised. The steps run in one fixed order (later units add theirs after these):
//   1. COM initialised for the loading thread (uninitialised at the end)
//   2. the far-east values of the user locale (TakeFarEastValues)
//   3. the language settings, the dictionary and the title replacer (StartLanguageSettings); at
//      the end the untranslated texts are saved when "DicDebug" asks for it
//   4. the command-line list (ParseCommandLine)
//   5. the debug log (InitDebugLog)
//   6. the clipboard formats: every entry of the format table but the two service formats
//      (RegisterClipboardUnitFormats); the module's ids are forgotten at the end
//   7. the entity utilities: the first eleven formats, the filter and the two service formats
//      (RegisterEntityUtilityFormats)
// Both calls are idempotent: a second start, or an end without a start, does nothing; after an
// end, a start runs every step again. Neither may run on two threads at once.
#pragma once

#include <string>
#include <vector>

#include "text/string_list.h"

void SharedModuleStart();
void SharedModuleEnd();

// The names of the start steps in the order they run.
std::vector<std::u16string> SharedModuleStepNames();

// The options of the host program's command line, taken at module start ("name=value" entries).
StringList SharedCommandLine();
