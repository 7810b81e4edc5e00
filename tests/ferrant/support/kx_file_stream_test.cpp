/*
 * Covers the character source: a string is read one unit or one run at a time, with push-back.
 * SetString opens the stream and Close ends its use; reading a stream that is not open raises
 * ETransportError. Pushed-back characters are delivered before the rest of the string and count as
 * unread text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/kx_file_stream.h"
#include "support/transport_error.h"

namespace {

std::u16string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ETransportError& error) {
    return error.Message();
  }
  return u"(no error)";
}

TEST(KxFileStream, ReadsTheStringAcrossBlocksThenZeros) {
  std::u16string text;
  // Values run from 1 to 500 and skip 0, because a NUL would end the text early.
  for (int i = 0; i < 2500; ++i) text.push_back(static_cast<char16_t>(1 + i % 500));
  TKxFileStream stream;
  stream.SetString(text);
  std::u16string read;
  while (!stream.Eof()) read.push_back(stream.ReadChar());
  EXPECT_EQ(read, text);
  // Reading past the end gives 0 each time and does not raise.
  EXPECT_EQ(stream.ReadChar(), 0);
  EXPECT_EQ(stream.ReadChar(), 0);
  EXPECT_EQ(stream.GetString(), text);
}

TEST(KxFileStream, UnreadCharsComeBackLastFirst) {
  TKxFileStream stream;
  stream.SetString(u"abc");
  EXPECT_EQ(stream.ReadChar(), u'a');
  stream.UnreadChar(u'x');
  stream.UnreadChar(u'y');
  EXPECT_FALSE(stream.Eof());
  EXPECT_EQ(stream.ReadChar(), u'y');
  EXPECT_EQ(stream.ReadChar(), u'x');
  EXPECT_EQ(stream.ReadChar(), u'b');
  EXPECT_EQ(stream.ReadChar(), u'c');
  EXPECT_TRUE(stream.Eof());
  // A push-back after the last character makes Eof false again.
  stream.UnreadChar(u'c');
  EXPECT_FALSE(stream.Eof());
  EXPECT_EQ(stream.ReadChar(), u'c');
}

TEST(KxFileStream, NulEndsTheText) {
  std::u16string text(3000, u'a');
  text[1500] = 0;
  TKxFileStream stream;
  stream.SetString(text);
  size_t count = 0;
  while (stream.ReadChar() != 0) ++count;
  EXPECT_EQ(count, 1500u);
  // Reading the NUL puts the stream at its end, although 1499 characters follow it.
  EXPECT_TRUE(stream.Eof());
  EXPECT_EQ(stream.ReadChar(), 0);
}

TEST(KxFileStream, ReadCharsTakesPushedBackThenBlocks) {
  std::u16string text;
  for (int i = 0; i < 3000; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
  TKxFileStream stream;
  stream.SetString(text);
  EXPECT_EQ(stream.ReadChar(), u'a');
  stream.UnreadChar(u'a');
  // The pushed-back character is counted: 2999 unread plus 1 gives 3000.
  EXPECT_EQ(stream.Remaining(), 3000u);
  std::u16string read(2999, u'\0');
  EXPECT_EQ(stream.ReadChars(read.data(), read.size()), 2999u);
  EXPECT_EQ(read, text.substr(0, 2999));
  char16_t rest[4];
  // A request for more than is left returns the number delivered, here 1 of 4.
  EXPECT_EQ(stream.ReadChars(rest, 4), 1u);
  EXPECT_EQ(rest[0], text.back());
}

TEST(KxFileStream, ClosedStreamRaises) {
  TKxFileStream stream;
  EXPECT_EQ(MessageOf([&] { stream.ReadChar(); }), u"Cannot read block - no file is open");
  EXPECT_EQ(MessageOf([&] { stream.Eof(); }), u"Cannot determine end of file - no file is open");
  // GetString has a message of its own, since it needs a string and not just an open stream.
  EXPECT_EQ(MessageOf([&] { stream.GetString(); }),
            u"Error using KxStream: Trying to read string buffer, but it is not used here.");
  stream.SetString(u"a");
  stream.Close();
  EXPECT_EQ(stream.GetMode(), TKxFileStream::ModeClosed);
  EXPECT_EQ(MessageOf([&] { stream.ReadChar(); }), u"Cannot read block - no file is open");
}

}  // namespace
