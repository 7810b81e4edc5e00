/*
 * Moves raw bytes between the application's clipboard and a byte stream, under a MIME type derived
 * from the registered format's name. Both directions obtain the clipboard and the type first, so a
 * failure there raises before the stream or the clipboard's contents are touched.
 */
#include "ui/clipboard/clipboard_stream.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <string>

#include "kx/clipboard_format.h"
#include "kx/hresult.h"
#include "text/exceptions.h"

namespace {

QClipboard* OpenClipboard() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) throw Exception(u"Cannot open clipboard");
  return QGuiApplication::clipboard();
}

QString MimeTypeOf(UINT format) {
  char16_t name[KX_MAX_CLIPBOARD_FORMAT_NAME + 1] = {};
  const int length = GetClipboardFormatNameW(format, name, KX_MAX_CLIPBOARD_FORMAT_NAME + 1);
  if (length <= 0) {
    throw Exception(u"No clipboard format is registered with the id " + QString::number(format).toStdU16String());
  }
  const std::u16string_view text(name, static_cast<size_t>(length));
  if (text == u"Rich Text Format") return QStringLiteral("text/rtf");
  if (text == u"HTML Format") return QStringLiteral("text/html");
  return QStringLiteral("application/x-kx-clipboard-") + QString::fromUtf16(name, length);
}

}  // namespace

DWORD ReadClipboardToStream(UINT format, KxByteStream& stream, DWORD& size) {
  size = 0;
  QClipboard* clipboard = OpenClipboard();
  const QString type = MimeTypeOf(format);
  // The clipboard keeps ownership of this object, so the bytes are taken out at once and the
  // pointer is not kept.
  const QMimeData* data = clipboard->mimeData();
  if (!data || !data->hasFormat(type)) return ERROR_NOT_FOUND;
  const QByteArray bytes = data->data(type);
  stream.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
  // A format that is present but empty also gives size 0; only the return value tells it from a
  // missing one.
  size = static_cast<DWORD>(bytes.size());
  return 0;
}

void WriteStreamToClipboard(UINT format, const KxByteStream& stream) {
  QClipboard* clipboard = OpenClipboard();
  const QString type = MimeTypeOf(format);
  auto* data = new QMimeData;
  const std::vector<uint8_t>& bytes = stream.Bytes();
  // This QByteArray constructor copies the bytes, so the stream may change or go away afterwards.
  data->setData(type, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  clipboard->setMimeData(data);  // the clipboard owns it
}
