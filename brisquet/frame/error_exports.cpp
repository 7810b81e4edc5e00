// The last error text's getters and the version number.
#include <string>

#include "frame/caller_buffer.h"
#include "frame/export_boundary.h"
#include "kxapi.h"

namespace {

bool OnlyBlanks(const std::u16string& text) {
  return text.find_first_not_of(u" \t\r\n") == std::u16string::npos;
}

// The buffer made empty; a text of more than blanks handed out once.
int32_t HandOutLastError(char* buffer) {
  WriteBuffer1024(buffer, u"");
  std::u16string& text = FlatApi().lastError;
  if (!OnlyBlanks(text)) {
    WriteBuffer1024(buffer, text);
    text.clear();
  }
  return 0;
}

const ExportCourse kGetter{.clearsLastError = false, .needsConnection = false};

}  // namespace

KXAPI int32_t KxAPI_GetLastErrorString(char* buffer) {
  return RunExportOr(
      kGetter, [&](OldServerBackEnd& old) { return old.KxAPI_GetLastErrorString(buffer); },
      [&](IDispatch*) { return HandOutLastError(buffer); });
}

KXAPI int32_t KxAPI_GetStackErrorString(char* buffer) {
  return RunExportOr(
      kGetter, [&](OldServerBackEnd& old) { return old.KxAPI_GetStackErrorString(buffer); },
      [&](IDispatch*) { return HandOutLastError(buffer); });
}

KXAPI int32_t GetKxVersion() {
  return RunExport(kGetter, [](IDispatch*) { return FlatApi().oldServer ? 600 : FlatApi().version; });
}
