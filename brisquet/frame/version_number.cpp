/*
 * Reads a connection object's major and minor version by late-bound calls and folds them into one
 * integer.
 */
#include "frame/version_number.h"

#include "frame/late_bound.h"

int32_t VersionNumberOf(int32_t major, int32_t minor) {
  if (major == 9 && minor == 0) return 820;
  if (major == 9 && minor == 1) return 900;
  // For example, 12.5 gives 1200 + 50 = 1250.
  return major * 100 + minor * 10;
}

int32_t ComputeVersionNumber(IDispatch* connection) noexcept {
  try {
    CComPtr<IDispatch> info = LateObjectOf(LateGet(connection, u"ProductInfo"));
    LateInt32 major, minor, build;
    LateMethod(info, u"ZnVersion", {major.Arg(), minor.Arg(), build.Arg()});
    return VersionNumberOf(major.Value(), minor.Value());
  } catch (...) {
    // Nothing may escape a noexcept function, so every exception ends in this value.
    return 800;
  }
}
