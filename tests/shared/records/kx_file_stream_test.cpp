/*
 * Tests the character stream TKxFileStream in its closed, text and memory states, then TKxFileRec
 * on a caller's byte buffer. SetString and SetBuffer choose the state and Close leaves it;
 * ReadChar hands out UTF-16 units and gives 0 at the end. A text grows when it is written to,
 * whereas a buffer has a fixed size, holds UTF-8 and is written in place from the point reading
 * has reached.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/kx_file_rec.h"
#include "records/kx_file_stream.h"
#include "text/exceptions.h"

namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture and get the stream as
// their argument. The result for a call that does not raise differs from the expected messages, so
// a missing error fails the comparison.
std::u16string MessageOf(void (*call)(TKxFileStream&), TKxFileStream& stream) {
  try {
    call(stream);
  } catch (const Exception& e) {
    return e.Message();
  }
  return u"(no error)";
}

// A caller's buffer: the bytes given, then zeros up to size.
std::vector<char> Buffer(const std::string& bytes, size_t size) {
  std::vector<char> buffer(size, 0);
  // Bytes beyond size are cut off, and if the bytes fill the buffer no zero follows them; the
  // tests below use both cases.
  std::memcpy(buffer.data(), bytes.data(), std::min(bytes.size(), size));
  return buffer;
}

TEST(KxFileStream, ClosedStreamErrors) {
  TKxFileStream stream;
  EXPECT_EQ(stream.GetState(), TKxFileStream::State::Closed);
  const std::u16string notOpen = u"Cannot determine end of file - no file is open";
  EXPECT_EQ(MessageOf([](TKxFileStream& s) { (void)s.AtEnd(); }, stream), notOpen);
  EXPECT_EQ(MessageOf([](TKxFileStream& s) { (void)s.ReadChar(); }, stream), notOpen);
  EXPECT_EQ(MessageOf([](TKxFileStream& s) { s.WriteString(u"x"); }, stream), u"Cannot write string - no file is opened");
  const std::u16string noText = u"Error using KxStream: Trying to read string buffer, but it is not used here.";
  EXPECT_EQ(MessageOf([](TKxFileStream& s) { (void)s.GetString(); }, stream), noText);
  char bytes[4] = {};
  stream.SetBuffer(bytes, 4);
  // GetString belongs to the text state: with a memory buffer set it fails just as on a closed
  // stream.
  EXPECT_EQ(MessageOf([](TKxFileStream& s) { (void)s.GetString(); }, stream), noText);
  stream.SetString(u"abc");
  stream.Close();
  EXPECT_EQ(MessageOf([](TKxFileStream& s) { (void)s.ReadChar(); }, stream), notOpen);
}

TEST(KxFileStream, TextStateKeepsWhatWasSetAndWritten) {
  TKxFileStream stream;
  stream.SetString(u"ab");
  EXPECT_FALSE(stream.AtEnd());
  EXPECT_EQ(stream.ReadChar(), u'a');
  // Writing appends to the text and leaves the read position alone, so reading goes on with b and
  // then reaches the new characters.
  stream.WriteString(u"cd");
  EXPECT_EQ(stream.GetString(), u"abcd");
  EXPECT_EQ(stream.ReadChar(), u'b');
  EXPECT_EQ(stream.ReadChar(), u'c');
  EXPECT_EQ(stream.ReadChar(), u'd');
  EXPECT_TRUE(stream.AtEnd());
  // Reading past the end does not raise, and doing it again gives 0 again.
  EXPECT_EQ(stream.ReadChar(), 0);
  EXPECT_EQ(stream.ReadChar(), 0);
}

// Reads the first 515 characters of a 520-character source, gives the last nine back (across the
// 512-character block boundary) and reads on: the same characters come again, in order.
void CheckGivingBackNine(TKxFileStream& stream, const std::u16string& source) {
  for (size_t i = 0; i < 515; ++i) ASSERT_EQ(stream.ReadChar(), source[i]) << i;
  // The index runs from 514 down to 506, because the character read last has to go back first.
  // Three of the nine lie behind the boundary at 512 and six before it.
  for (size_t i = 515; i-- > 506;) stream.UnreadChar(source[i]);
  EXPECT_FALSE(stream.AtEnd());
  for (size_t i = 506; i < source.size(); ++i) ASSERT_EQ(stream.ReadChar(), source[i]) << i;
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_EQ(stream.ReadChar(), 0);
}

std::u16string Source520() {
  std::u16string source;
  for (int i = 0; i < 520; ++i) source += static_cast<char16_t>(u'A' + i % 26);
  return source;
}

TEST(KxFileStream, NineCharactersGoBackAcrossABlockBoundary) {
  const std::u16string source = Source520();
  TKxFileStream text;
  text.SetString(source);
  CheckGivingBackNine(text, source);

  // The source is plain ASCII, so each character is one byte. 80 zeros follow it, and the stream
  // must end at the first of them, after 520 characters.
  std::vector<char> bytes = Buffer(std::string(source.begin(), source.end()), 600);
  TKxFileStream memory;
  memory.SetBuffer(bytes.data(), static_cast<int>(bytes.size()));
  CheckGivingBackNine(memory, source);
}

TEST(KxFileStream, MemoryStateEndsAtAZeroOrAtTheSize) {
  std::vector<char> bytes = Buffer("xyz", 3);  // no zero at all
  TKxFileStream stream;
  stream.SetBuffer(bytes.data(), 3);
  EXPECT_EQ(stream.ReadChar(), u'x');
  EXPECT_EQ(stream.ReadChar(), u'y');
  EXPECT_EQ(stream.ReadChar(), u'z');
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_EQ(stream.ReadChar(), 0);

  // A null pointer counts as an empty buffer even with a size of 10, and so does a size of 0 with
  // a valid pointer. Each SetBuffer replaces the one before without a Close between them.
  stream.SetBuffer(nullptr, 10);
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_EQ(stream.ReadChar(), 0);
  stream.SetBuffer(bytes.data(), 0);
  EXPECT_TRUE(stream.AtEnd());
}

TEST(KxFileStream, MemoryStateReadsUtf8) {
  // é, a character outside the first plane, a stray continuation byte and a cut sequence at the end.
  std::vector<char> bytes = Buffer("\xC3\xA9\xF0\x9F\x98\x80\x80z\xE2\x82", 10);
  TKxFileStream stream;
  stream.SetBuffer(bytes.data(), 10);
  std::u16string read;
  for (char16_t c = stream.ReadChar(); c != 0; c = stream.ReadChar()) read += c;
  // The two-byte é is one unit and the four-byte character a surrogate pair. The stray byte gives
  // one replacement character, and the two bytes of the cut sequence give one each. The loop ended
  // because the size was used up, as these ten bytes hold no zero.
  EXPECT_EQ(read, u"\u00e9\xD83D\xDE00\xFFFDz\xFFFD\xFFFD");
}

TEST(KxFileRecMemory, ReadsUpToTheZero) {
  // The explicit length of 10 keeps the embedded zero from cutting the string short, so that junk
  // really stands in the buffer. If reading went past the zero, it would raise a syntax error
  // there instead of returning false.
  std::vector<char> bytes = Buffer(std::string("{a:1}\0junk", 10), 16);
  TKxFileRec reader;
  reader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.GetValue(u"a"), u"1");
  EXPECT_FALSE(reader.ReadRecord());
}

TEST(KxFileRecMemory, ACharacterSplitByTheBlockBoundaryReadsWhole) {
  // "é" takes the bytes 511 and 512: the first block ends inside it.
  const std::string text = "{a:" + std::string(508, 'x') + "\xC3\xA9}";
  // The extra byte leaves one zero behind the closing brace.
  std::vector<char> bytes = Buffer(text, text.size() + 1);
  TKxFileRec reader;
  reader.SetBuffer(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(reader.ReadRecord());
  // Decoding each block by itself would give replacement characters here in place of the é.
  EXPECT_EQ(reader.GetValue(u"a"), std::u16string(508, u'x') + u"\u00e9");
  EXPECT_FALSE(reader.ReadRecord());
}

TEST(KxFileRecMemory, WritingPutsTheTextAndAZeroAfterWhatWasRead) {
  std::vector<char> bytes = Buffer(std::string("{a:1}{b:2}junk"), 64);
  TKxFileRec file;
  file.SetBuffer(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(file.ReadRecord());
  // Without this the item a would be written as well, since AddValue adds to the record just read.
  file.ClearRecord();
  file.AddValue(u"c", u"\u00e9");
  // Writing starts at byte 5, where reading stopped, and overwrites {b:2}junk. The text is 15
  // bytes, é counting as two, so it fills bytes 5 to 19 and its zero goes to byte 20.
  file.WriteRecord();
  const std::string written = "{\r\nc: \"\xC3\xA9\"\r\n}\r\n";
  EXPECT_EQ(std::string(bytes.data()), "{a:1}" + written);
  EXPECT_EQ(bytes[5 + written.size()], 0);
  // Reading goes on after the written text: at its zero.
  EXPECT_FALSE(file.ReadRecord());
}

TEST(KxFileRecMemory, ATextThatDoesNotFitIsNotWritten) {
  // "{\r\na: \"1\"\r\n}\r\n" is 14 bytes; with its zero it needs 15 after the 5 read.
  for (size_t size : {size_t{6}, size_t{18}, size_t{19}}) {
    std::vector<char> bytes = Buffer(std::string("{a:1}xxxxxxxxxxxxxxxxxxxxx"), size);
    const std::vector<char> before = bytes;
    TKxFileRec file;
    file.SetBuffer(bytes.data(), static_cast<int>(size));
    ASSERT_TRUE(file.ReadRecord());
    try {
      // The record just read is still held, so it is the one to be written.
      file.WriteRecord();
      ADD_FAILURE() << "no error for " << size;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Cannot write string - memory buffer too small");
    }
    // A write that fails leaves the buffer as it was, with no part of the text in it.
    EXPECT_EQ(bytes, before) << size;
  }
  // 20 bytes, for 5 read, 14 written and the zero, is the smallest size that works.
  std::vector<char> bytes = Buffer(std::string("{a:1}"), 20);
  TKxFileRec file;
  file.SetBuffer(bytes.data(), 20);
  ASSERT_TRUE(file.ReadRecord());
  file.WriteRecord();
  EXPECT_EQ(std::string(bytes.data()), "{a:1}{\r\na: \"1\"\r\n}\r\n");
}

}  // namespace
