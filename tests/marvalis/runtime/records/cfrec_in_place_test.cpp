// Reading records where the caller's text is (OpenInPlace): the same records as a reader over its
// own copy, the caller's text never written, and appends, writes and later opens after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/records/cfrec.h"
#include "support/cfrec_items.h"

namespace {

using Items = kx::test::RecordItems;
using kx::test::ItemsOf;

struct Reading {
  // One entry longer than `records` when reading ends normally: two records followed by the end
  // give {1, 1, 0}.
  std::vector<int> results;  // ReadRecord's answers, up to the first that is not 1
  std::vector<Items> records;
  bool operator==(const Reading&) const = default;
};

// Reads until the first answer other than 1 and keeps that answer, so the end (0) and a malformed
// record (-1) compare as different. The bound of 100 stops a reader that keeps answering 1 without
// moving on.
Reading ReadAll(CFRec& reader) {
  Reading reading;
  for (int guard = 0; guard < 100; ++guard) {
    const int result = reader.ReadRecord();
    reading.results.push_back(result);
    if (result != 1) break;
    reading.records.push_back(ItemsOf(reader));
  }
  return reading;
}

// The first record has a value that is itself record text, with braces, quotes and line breaks;
// the second has a 40-character value, long enough for the counted form.
std::u16string Two() {
  return kx::test::WriteWithCFRec({{u"ID", u"1"}, {u"FIELDS", u"{\r\nA:\"x y\"\r\n}\r\n"}}) +
         kx::test::WriteWithCFRec({{u"ID", u"2"}, {u"DESC", std::u16string(40, u'd')}});
}

TEST(CFRecInPlace, ReadsWhatACopyReadsAndLeavesTheTextAsItWas) {
  const std::u16string cases[] = {
      Two(),
      u"",
      u"   ",
      u"{\r\n}\r\n",
      u"{\r\nA:\\00000003\\a,b\r\n}\r\n",
      u"{\r\nA:\"q\\\"uote\" \"d\",\r\nB:\r\n}\r\n",
      u"{\r\nA:\\00000030\\short\r\n}\r\n",  // a count past the end
      u"{\r\nA 1\r\n}\r\n",                    // malformed
      u"{\r\nA:1\r\n",                         // no end
      u"x{\r\nA:1\r\n}\r\n",                   // no record first
  };
  for (const std::u16string& text : cases) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    CFRec copy(text.c_str());
    const Reading expected = ReadAll(copy);
    // A separate copy is needed to notice a write through the pointer that the reader holds.
    const std::u16string before = text;
    CFRec inPlace;
    inPlace.OpenInPlace(text.c_str());
    EXPECT_EQ(inPlace.Buffer(), text.c_str());  // no copy was made
    EXPECT_EQ(ReadAll(inPlace), expected);
    EXPECT_EQ(text, before);
  }
}

TEST(CFRecInPlace, NoTextReadsNoRecord) {
  CFRec reader(u"{\r\nA:1\r\n}\r\n");
  // Opening null replaces the text given to the constructor; its record must not be read any more.
  reader.OpenInPlace(nullptr);
  EXPECT_EQ(reader.ReadRecord(), 0);
  EXPECT_EQ(reader.GetNumberOfAttributes(), 0);
}

TEST(CFRecInPlace, ValuesReadStayWhenTheTextIsGone) {
  // Held by pointer so that the text can be destroyed while the reader lives on. After that only
  // values already read may be used, because the reader does not own the text.
  auto text = std::make_unique<std::u16string>(Two());
  CFRec reader;
  reader.OpenInPlace(text->c_str());
  ASSERT_EQ(reader.ReadRecord(), 1);
  text.reset();
  EXPECT_EQ(ItemsOf(reader), (Items{{u"ID", u"1"}, {u"FIELDS", u"{\r\nA:\"x y\"\r\n}\r\n"}}));
}

TEST(CFRecInPlace, AnAppendOrAWriteWorksOnACopy) {
  const std::u16string first = kx::test::WriteWithCFRec({{u"A", u"1"}});
  const std::u16string second = kx::test::WriteWithCFRec({{u"B", u"2"}});
  {
    const std::u16string text = first;
    CFRec reader;
    reader.OpenInPlace(text.c_str());
    ASSERT_EQ(reader.ReadRecord(), 1);
    reader.AppendText(second.c_str());
    EXPECT_EQ(text, first);
    EXPECT_EQ(std::u16string(reader.Buffer()), first + second);
    // The append sends reading back to the start, so the first record comes again although it was
    // read above.
    EXPECT_EQ(ReadAll(reader), (Reading{{1, 1, 0}, {{{u"A", u"1"}}, {{u"B", u"2"}}}}));
  }
  {
    const std::u16string text = first;
    CFRec reader;
    reader.OpenInPlace(text.c_str());
    reader.AddItem(u"B", u"2");
    // The new record goes after the text that was opened; it does not replace it.
    reader.WriteRecord();
    EXPECT_EQ(text, first);
    EXPECT_EQ(std::u16string(reader.Buffer()), first + second);
  }
}

TEST(CFRecInPlace, OpensInTurnReadTheirOwnTexts) {
  // Copies and in-place texts in every order; each text is gone before the next open is read.
  enum Way { kCopy, kInPlace };
  const std::vector<std::vector<Way>> orders = {
      {kInPlace, kCopy, kInPlace},
      {kCopy, kInPlace, kInPlace, kCopy},
      {kInPlace, kInPlace},
  };
  for (const auto& order : orders) {
    // One reader serves a whole order, so whatever an earlier open left behind would show in a
    // later one.
    CFRec reader;
    int n = 0;
    for (Way way : order) {
      SCOPED_TRACE(n);
      // Lengths of 5, 35, 65 and 95 make each text longer than the one before and differ from it,
      // so leftovers cannot pass for the new value.
      const std::u16string value = std::u16string(static_cast<size_t>(5 + 30 * n), u'v');
      auto text = std::make_unique<std::u16string>(kx::test::WriteWithCFRec({{u"N", value}}));
      if (way == kCopy) {
        reader.Open(text->c_str());
        // Freed before reading, which works only if Open took a copy. An in-place text has to live
        // through ReadAll and goes at the end of this pass, before the next open.
        text.reset();
      } else {
        reader.OpenInPlace(text->c_str());
      }
      EXPECT_EQ(ReadAll(reader), (Reading{{1, 0}, {{{u"N", value}}}}));
      ++n;
    }
  }
}

}  // namespace
