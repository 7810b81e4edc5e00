// The library's entry: when it is loaded the shared units start, then the flat API's own steps
// between the log's "Initialization" markers; when it is unloaded (also when a host frees it) the
// flat API's steps end before the shared units'.
#include "frame/module_state.h"
#include "kx/version_info.h"
#include "log/api_call_log.h"
#include "module/shared_module.h"

KX_FILE_VERSION(KX_MODULE_FILE_VERSION);

namespace {

struct LoadObject {
  LoadObject() {
    SharedModuleStart();
    try {
      ApiCallLog().LogFirstStart(u"Initialization");
    } catch (...) {
    }
    ModuleStart();
    try {
      ApiCallLog().LogEnd(u"Initialization");
    } catch (...) {
    }
  }
  ~LoadObject() {
    ModuleEnd();
    SharedModuleEnd();
  }
};

const LoadObject kLoadObject;

}  // namespace
