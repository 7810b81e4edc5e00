// Feeds arbitrary bytes to the rich-text converter's RTF reader, into an empty document and into
// the middle of a text. Reading must never raise, crash or hang; what it read must survive being
// written and read again with the same text.
#include <QTextCursor>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gui_application.h"
#include "ui/richtext/rtf_reader.h"
#include "ui/richtext/rtf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx_fuzz::EnsureGuiApplication();
  const std::string_view rtf(reinterpret_cast<const char*>(data), size);

  QTextDocument document;
  QTextCursor cursor(&document);
  ReadRtf(rtf, cursor);

  RtfWriteOptions options;
  options.defaultFont = QFont("Arial", 8);
  const std::string written = WriteRtf(document, options);
  QTextDocument again;
  QTextCursor reader(&again);
  ReadRtf(written, reader);
  if (again.toRawText() != document.toRawText()) std::abort();

  QTextDocument middle;
  middle.setPlainText("xy");
  QTextCursor inside(&middle);
  inside.setPosition(1);
  ReadRtf(rtf, inside);
  if (!middle.toPlainText().startsWith(u'x') || !middle.toPlainText().endsWith(u'y')) std::abort();
  return 0;
}
