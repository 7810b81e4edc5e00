/*
 * Checks the way between a byte stream and the Qt clipboard: a test writes a stream under a
 * registered format, looks at the MIME type it got, and reads it back into another stream. All
 * tests work on the one clipboard of the process, so those that depend on its contents fill it
 * first. A read returns an error code and gives the byte count through its last argument, while an
 * unregistered format id raises an Exception.
 */
#include "ui/clipboard/clipboard_stream.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <string>
#include <vector>

#include "kx/clipboard_format.h"
#include "kx/hresult.h"
#include "text/exceptions.h"

namespace {

// The position is left behind the written bytes, so a read into the returned stream appends.
KxByteStream StreamOf(const std::string& bytes) {
  KxByteStream stream;
  stream.Write(bytes.data(), bytes.size());
  return stream;
}

std::string TextOf(const KxByteStream& stream) { return std::string(stream.Bytes().begin(), stream.Bytes().end()); }

void PutText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

TEST(ClipboardStream, AnAbsentFormatLeavesTheStreamAlone) {
  PutText(QStringLiteral("only text"));
  KxByteStream stream = StreamOf("kept");
  // Starts at 99 so that the 0 expected below can only come from the call.
  DWORD size = 99;
  EXPECT_EQ(ReadClipboardToStream(RegisterClipboardFormatW(u"CF_KxBug"), stream, size), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(TextOf(stream), "kept");
  EXPECT_EQ(stream.Position(), 4u);
}

TEST(ClipboardStream, AnEmptyStreamLeavesThatFormatAloneAndEmpty) {
  PutText(QStringLiteral("replaced"));
  WriteStreamToClipboard(RegisterClipboardFormatW(u"CF_KxTEST"), KxByteStream());
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // The exact list shows that the earlier text is gone, and that an empty stream still announces
  // its format.
  EXPECT_EQ(data->formats(), QStringList{QStringLiteral("application/x-kx-clipboard-CF_KxTEST")});
  EXPECT_TRUE(data->data(QStringLiteral("application/x-kx-clipboard-CF_KxTEST")).isEmpty());

  KxByteStream stream;
  DWORD size = 99;
  // A format that is present but empty counts as success with 0 bytes, unlike an absent one.
  EXPECT_EQ(ReadClipboardToStream(RegisterClipboardFormatW(u"CF_KxTEST"), stream, size), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(stream.Size(), 0u);
}

TEST(ClipboardStream, BytesRoundTripUnderTheirMimeTypes) {
  struct Case {
    const char16_t* name;
    const char* mimeType;
    std::string bytes;
  };
  // The length 16 is given because the bytes hold a zero, where a plain C string would end after
  // 13.
  const Case cases[] = {
      {u"CF_KxBug", "application/x-kx-clipboard-CF_KxBug", std::string("{\r\nid: \"7\"\r\n}\0\xff\x01", 16)},
      {u"HTML Format", "text/html", "Version:0.9\r\n<html><body><b>bold</b></body></html>"},
      {u"Rich Text Format", "text/rtf", "{\\rtf1\\ansi hello}"},
  };
  for (const Case& c : cases) {
    const UINT format = RegisterClipboardFormatW(c.name);
    WriteStreamToClipboard(format, StreamOf(c.bytes));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{QString::fromLatin1(c.mimeType)}) << c.mimeType;

    // Read data goes to the stream's position: here after what it held.
    KxByteStream stream = StreamOf("pre:");
    DWORD size = 0;
    EXPECT_EQ(ReadClipboardToStream(format, stream, size), 0u) << c.mimeType;
    // Counts only the bytes read, without the four of "pre:" already there.
    EXPECT_EQ(size, c.bytes.size()) << c.mimeType;
    EXPECT_EQ(TextOf(stream), "pre:" + c.bytes) << c.mimeType;
  }
}

TEST(ClipboardStream, WritingTakesTheStreamFromItsStart) {
  KxByteStream stream = StreamOf("whole");
  // Writing from the position would put only "ole" on the clipboard.
  stream.SetPosition(2);
  const UINT format = RegisterClipboardFormatW(u"CF_KxSTEP");
  WriteStreamToClipboard(format, stream);
  KxByteStream read;
  DWORD size = 0;
  ASSERT_EQ(ReadClipboardToStream(format, read, size), 0u);
  EXPECT_EQ(TextOf(read), "whole");
}

TEST(ClipboardStream, AnUnregisteredIdIsAnError) {
  KxByteStream stream;
  DWORD size = 0;
  EXPECT_THROW(ReadClipboardToStream(0xFFFF, stream, size), Exception);
  EXPECT_THROW(WriteStreamToClipboard(0xFFFF, stream), Exception);
}

}  // namespace
