// Calls DllMain as the designed platform does for a library: after every global object of the
// library is constructed, and before any is destroyed. This object is linked after all others,
// so it is constructed last and destroyed first.
#include "kx/module_self.h"
#include "kx/types.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

class ModuleEntryTrigger {
 public:
  ModuleEntryTrigger() { DllMain(KxThisModule(), 1, nullptr); }
  ~ModuleEntryTrigger() { DllMain(KxThisModule(), 0, nullptr); }
};

ModuleEntryTrigger g_trigger;

}  // namespace
