/*
 * Exercises CString, whose copies share one buffer until one of them is written. A write first
 * gives the writer a buffer of its own, and a buffer handed out by GetBuffer is kept from being
 * shared until it is released. The remaining tests cover clamped pieces, editing in place,
 * formatting, operations whose source is the string itself, and copying on several threads.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "runtime/strings/cstring.h"
#include "support/string_text.h"

namespace {

TEST(CString, CopiesShareUntilOneIsWritten) {
  CString a(u"shared");
  CString b(a);
  EXPECT_EQ(a.GetString(), b.GetString());
  b += u"!";
  EXPECT_NE(a.GetString(), b.GetString());
  EXPECT_EQ(kxtest::Text(a), u"shared");
  EXPECT_EQ(kxtest::Text(b), u"shared!");
  b.SetAt(0, u'S');
  EXPECT_EQ(kxtest::Text(a), u"shared");
  EXPECT_EQ(kxtest::Text(b), u"Shared!");
}

TEST(CString, LockedBufferIsNeverShared) {
  CString a(u"abc");
  WCHAR* buffer = a.GetBuffer(10);
  // The copy has to be taken while the buffer is out. If it shared the characters, the write
  // through the raw pointer below would change both strings.
  CString copy(a);  // copies the characters of a locked buffer
  EXPECT_NE(copy.GetString(), a.GetString());
  buffer[0] = u'x';
  a.ReleaseBuffer();
  EXPECT_EQ(kxtest::Text(a), u"xbc");
  EXPECT_EQ(kxtest::Text(copy), u"abc");
}

TEST(CString, PiecesAreClampedToTheText) {
  CString s(u"abcdef");
  struct Case {
    int first, count;
    // A negative start is moved to 0 without shortening the count, so -2 with 3 gives abc and not
    // a.
    std::u16string expected;
  } cases[] = {{-2, 3, u"abc"}, {2, -1, u""}, {4, 10, u"ef"}, {6, 1, u""}, {9, 1, u""}, {0, 6, u"abcdef"}};
  for (const auto& c : cases) EXPECT_EQ(kxtest::Text(s.Mid(c.first, c.count)), c.expected) << c.first << "," << c.count;
  EXPECT_EQ(kxtest::Text(s.Left(2)), u"ab");
  EXPECT_EQ(kxtest::Text(s.Right(2)), u"ef");
  EXPECT_EQ(kxtest::Text(s.Right(99)), u"abcdef");
  EXPECT_EQ(kxtest::Text(s.Left(-1)), u"");
}

TEST(CString, EditingOperations) {
  CString s(u"  a-b-c \t");
  s.Trim();
  EXPECT_EQ(kxtest::Text(s), u"a-b-c");
  // The inserted dashes are not searched again, so two matches are replaced and the text ends up
  // with four dashes.
  EXPECT_EQ(s.Replace(u"-", u"--"), 2);
  EXPECT_EQ(kxtest::Text(s), u"a--b--c");
  EXPECT_EQ(s.Replace(u'-', u'+'), 4);
  // Removes the first pair of plus signs from a++b++c. The insertion at 99 below is moved back to
  // the end of the text.
  s.Delete(1, 2);
  EXPECT_EQ(kxtest::Text(s), u"ab++c");
  s.Insert(0, u"<");
  s.Insert(99, u'>');
  EXPECT_EQ(kxtest::Text(s), u"<ab++c>");
  EXPECT_EQ(s.ReverseFind(u'+'), 4);
  s.MakeUpper();
  EXPECT_EQ(kxtest::Text(s), u"<AB++C>");
  s.MakeLower();
  EXPECT_EQ(kxtest::Text(s), u"<ab++c>");
  EXPECT_EQ(s.Remove(u'+'), 2);
  EXPECT_EQ(kxtest::Text(s), u"<abc>");
}

TEST(CString, FormatTakesWideAndNarrowStrings) {
  CString s;
  // In a wide format %s takes wide text and %S narrow text, so swapping them would misread the
  // argument.
  s.Format(u"%s=%ld (%S) %04x", u"count", static_cast<LONG>(-12), "narrow", 0xBEEFu);
  EXPECT_EQ(kxtest::Text(s), u"count=-12 (narrow) beef");
  CString longer;
  longer.Format(u"%s%s", std::u16string(300, u'a').c_str(), u"b");
  EXPECT_EQ(longer.GetLength(), 301);
}

TEST(CString, SelfAssignmentAndAppendOfItself) {
  CString s(u"ab");
  s = s;
  EXPECT_EQ(kxtest::Text(s), u"ab");
  // The source is the buffer being grown, so its characters must still be readable when they are
  // appended.
  s += s;
  EXPECT_EQ(kxtest::Text(s), u"abab");
  // The source points one unit into abab. The old buffer may not be given up before bab has been
  // taken from it.
  s = s.GetString() + 1;  // assigning a piece of our own buffer
  EXPECT_EQ(kxtest::Text(s), u"bab");
}

// Each pass adds and drops references to the one shared buffer from four threads. A count that was
// not updated atomically could free the text early, which the read after the joins may reveal.
TEST(CString, CopiesOnManyThreadsKeepTheCountRight) {
  CString source(u"a text shared by every thread");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&source] {
      for (int i = 0; i < 10000; ++i) {
        CString copy(source);
        CString other;
        other = copy;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(kxtest::Text(source), u"a text shared by every thread");
}

}  // namespace
