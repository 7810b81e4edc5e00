// A module with its own copy of the shared units, built twice: each starts them and answers the id
// its format table got for the test format.
#include "entity/clipboard_formats.h"
#include "module/shared_module.h"

extern "C" UINT KxTestModuleTestFormat() {
  SharedModuleStart();
  const UINT id = ClipboardFormatId(KxClipboardFormat::Test);
  SharedModuleEnd();
  return id;
}
