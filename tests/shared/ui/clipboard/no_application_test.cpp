// The clipboard routines in a program without a QGuiApplication.
#include <gtest/gtest.h>

#include <string>

#include "kx/clipboard_format.h"
#include "text/exceptions.h"
#include "ui/clipboard/clipboard_stream.h"

namespace {

// Registering the format works without an application; opening the clipboard is what fails.
TEST(ClipboardWithoutApplication, BothRoutinesCannotOpenTheClipboard) {
  const UINT format = RegisterClipboardFormatW(u"CF_KxBug");
  KxByteStream stream;
  stream.Write("x", 1);
  // A marker: the failing read must set it to 0 before it raises.
  DWORD size = 5;
  try {
    ReadClipboardToStream(format, stream, size);
    // Reached only if the call returns without raising.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot open clipboard");
  }
  EXPECT_EQ(size, 0u);
  // The failed read leaves the one byte written above.
  EXPECT_EQ(stream.Size(), 1u);
  try {
    WriteStreamToClipboard(format, stream);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot open clipboard");
  }
}

}  // namespace
