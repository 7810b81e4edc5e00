#include "log/api_call_log.h"

#include "files/file_methods.h"
#include "log/log_settings.h"

std::unique_ptr<ApiCall::TKxLoger> MakeApiCallLogFromSettings() {
  LogSettings settings = ReadLogSettings(u"KX_CLNT_DEBUG");
  if (!DirectoryExists(settings.folder)) settings.mask = u"NONE";
  auto logger = std::make_unique<ApiCall::TKxLoger>();
  logger->SetMask(settings.mask);
  logger->SetFormat(u"HTML");
  logger->SetMaxLines(settings.maxLines);
  logger->SetPath(settings.folder);
  return logger;
}

ApiCall::TKxLoger& ApiCallLog() {
  // Made once, before anything logs (the library's start writes first, so the log outlives the
  // library's end steps), and freed when the library is unloaded.
  static const std::unique_ptr<ApiCall::TKxLoger> log = MakeApiCallLogFromSettings();
  return *log;
}
