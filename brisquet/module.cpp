// The library's entry: when it is loaded the shared units start, then the flat API's own steps;
// when it is unloaded the flat API's steps end before the shared units'.
#include "frame/module_state.h"
#include "kx/version_info.h"
#include "module/shared_module.h"

KX_FILE_VERSION(KX_MODULE_FILE_VERSION);

namespace {

struct LoadObject {
  LoadObject() {
    SharedModuleStart();
    ModuleStart();
  }
  ~LoadObject() {
    ModuleEnd();
    SharedModuleEnd();
  }
};

const LoadObject kLoadObject;

}  // namespace
