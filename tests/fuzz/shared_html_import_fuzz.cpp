// Feeds arbitrary text to the rich-text converter's HTML import (framed as the server's HTML) with
// the narrowing on, exports it, and imports the export again. Nothing may raise, crash or hang; the
// export must keep its frame and, read back, give the same text (less the images it drops).
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "gui_application.h"
#include "ui/richtext/kx_easy_rich_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx_fuzz::EnsureGuiApplication();
  const QString body = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  TKxEasyRichEdit converter;
  converter.SetStripKxUnsupportedTags(true);
  converter.SetHtml(QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>"));
  const QString html = converter.GetHtml();
  if (!html.startsWith(QLatin1String("<html><body>")) || !html.endsWith(QLatin1String("</body></html>"))) std::abort();

  TKxEasyRichEdit again;
  again.SetStripKxUnsupportedTags(true);
  again.SetHtml(html);
  // images are dropped by the export
  const QString text = converter.Document().toPlainText().remove(QChar::ObjectReplacementCharacter);
  if (again.Document().toPlainText() != text) std::abort();
  converter.InsertHtml(body, -1);
  return 0;
}
