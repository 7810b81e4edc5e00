// Filter texts read into filters, and the errors of texts that cannot be read, with their
// messages and stop positions.
#include "runtime/auxiliary/filter_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_test_support.h"
#include "kx/hresult.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/auxiliary/transfer_filter.h"

using filter_test::Describe;
using filter_test::Narrow;
using NAuxiliary::CFileExploreFilter;
using NAuxiliary::CFilterParser;
using NAuxiliary::CServerException;

namespace {

// Reads entries until the parser is at its end, each into a newly made filter so that nothing of
// the entry before can remain in it. An exception from ReadFilter leaves this function and the
// filters read so far are lost with it; UnreadableFilterTexts relies on that. The loop ends only
// because ReadFilter moves the parser forward.
std::vector<std::string> ReadAll(const char16_t* text) {
  std::vector<std::string> filters;
  CFilterParser parser(text);
  while (!parser.AtEnd()) {
    CFileExploreFilter filter = CFileExploreFilter::Empty();
    parser.ReadFilter(&filter);
    filters.push_back(Describe(filter));
  }
  return filters;
}

using Filters = std::vector<std::string>;

TEST(FilterParser, FilterEntries) {
  // The first field holds the flags: "-r -s -n -f *.c" gives 2F, which is 01 for -r, 02 for the
  // wildcard in the pattern, 04 for -s and 28 for -n and -f together. -R gives 11, which includes
  // the bit of -r. A comma ends an entry, but after -x it continues the exclude list unless a '>'
  // has closed it: "*.txt -x a*, b* ,,c" is one filter with three excludes, the empty one dropped.
  const std::pair<const char16_t*, Filters> cases[] = {
      {u"sub\\*.txt", {"02|sub\\|*.txt|"}},
      {u"-R <docs\\>", {"11|docs\\||"}},
      {u"-r -s -n -f *.c", {"2F|.\\|*.c|"}},
      {u"-R-r x", {"11|.\\|x|"}},
      {u"-s<a?>", {"06|.\\|a?|"}},
      {u"  a.txt  ,  b\\c.txt ", {"00|.\\|a.txt|", "00|b\\|c.txt|"}},
      {u"<a b\\c d.txt >", {"00|a b\\|c d.txt|"}},
      {u"< x>", {"00|.\\| x|"}},
      {u"*.txt -x a*, b* ,,c", {"02|.\\|*.txt|a*;b*;c"}},
      {u"*.txt -x a<b>", {"02|.\\|*.txt|a<b>"}},
      {u"<*.txt -x a?c>,<d\\*>", {"02|.\\|*.txt|a?c", "02|d\\|*|"}},
      {u"<-x *.tmp>", {"00|.\\||*.tmp"}},
      {u"-x *.tmp,*.bak", {"00|.\\||*.tmp;*.bak"}},
      {u"-q a", {"00|.\\|-q a|"}},
      {u"a-x", {"00|.\\|a-x|"}},
      {u"x\\y\\", {"00|x\\y\\||"}},
      {u"*?-x b", {"02|.\\|*?|b"}},
      {u"ab -x *.c", {"00|.\\|ab|*.c"}},
      {u"", {}},
      {u"   ", {}},
      {u" , ", {"00|.\\||"}},
      {u"a,", {"00|.\\|a|"}},
      {u"-R", {"11|.\\||"}},
      {u"\t-r\t<a>\t,\n<b>", {"01|.\\|a|", "00|.\\|b|"}},
      {u"C:\\data\\*.*", {"02|C:\\data\\|*.*|"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ReadAll(text), expected) << Narrow(text);
}

TEST(FilterParser, NullReadsAsEmpty) {
  CFilterParser parser(nullptr);
  EXPECT_TRUE(parser.AtEnd());
}

// The message of the exception a reading throws, or "<no error>".
template <class Read>
std::string ErrorOf(Read read) {
  // Source and code are checked here for all callers without ending the test. An exception of
  // another type is not caught here and fails the calling test.
  try {
    read();
  } catch (const CServerException& error) {
    EXPECT_STREQ(error.Source(), "CFilterParser::ParseFilter");
    EXPECT_EQ(error.Code(), E_INVALIDARG);
    return Narrow(error.GetText());
  }
  // Reached when the reading did not throw. The text equals none of the expected messages, so a
  // wrongly accepted entry shows up as a mismatch.
  return "<no error>";
}

TEST(FilterParser, UnreadableFilterTexts) {
  // Positions count from zero over the whole text, not within the failing entry: "x, <y" misses
  // its '>' at 5, the length of the text.
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"<a", "The filter '<a' is not valid - no closing '>' (stopped at 2)"},
      {u"a>b", "The filter 'a>b' is not valid - mismatching '>' (stopped at 1)"},
      {u"a<b>", "The filter 'a<b>' is not valid - unexpected '<' (stopped at 1)"},
      {u"<a> b", "The filter '<a> b' is not valid - unexpected 'b' (stopped at 4)"},
      {u"<a><b>", "The filter '<a><b>' is not valid - unexpected '<' (stopped at 3)"},
      {u"-r <a -x b", "The filter '-r <a -x b' is not valid - no closing '>' (stopped at 10)"},
      {u"x, <y", "The filter 'x, <y' is not valid - no closing '>' (stopped at 5)"},
      {u"x,y>", "The filter 'x,y>' is not valid - mismatching '>' (stopped at 3)"},
  };
  for (const auto& [text, message] : cases) {
    const char16_t* filter = text;  // a structured binding cannot be captured by every compiler
    EXPECT_EQ(ErrorOf([&] { ReadAll(filter); }), message) << Narrow(filter);
  }
}

// The two descriptions follow the order in which the filters are written. The upload flag decides
// which filter may carry an exclude list: the first when true, the second when false.
struct TransferCase {
  const char16_t* text;
  bool upload;
  const char* first;
  const char* second;
};

TEST(FilterParser, TransferEntries) {
  // Options before a pair apply to both filters, while 02 depends on each pattern: "-r <a> <b*>"
  // gives 01 and 03. An entry with one filter fills both sides. An upload copies the excludes of
  // the first filter to the second; a download leaves the first without them.
  const TransferCase cases[] = {
      {u"<a\\*.txt> <b\\*.doc>", true, "02|a\\|*.txt|", "02|b\\|*.doc|"},
      {u"-r <a> <b*>", false, "01|.\\|a|", "03|.\\|b*|"},
      {u"<a -x t*> <b>", true, "00|.\\|a|t*", "00|.\\|b|t*"},
      {u"<a> <b -x t*>", false, "00|.\\|a|", "00|.\\|b|t*"},
      {u"a.txt", true, "00|.\\|a.txt|", "00|.\\|a.txt|"},
      {u"-s *.txt -x q", false, "06|.\\|*.txt|q", "06|.\\|*.txt|q"},
      {u"<a><b>", true, "00|.\\|a|", "00|.\\|b|"},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    CFilterParser parser(c.text);
    CFileExploreFilter first, second;
    parser.ReadTransfer(&first, &second, c.upload);
    EXPECT_EQ(Describe(first), c.first);
    EXPECT_EQ(Describe(second), c.second);
    EXPECT_TRUE(parser.AtEnd());
  }
}

TEST(FilterParser, UnreadableTransferTexts) {
  struct Unreadable {
    const char16_t* text;
    bool upload;
    const char* message;
  };
  // The exclude list is refused at its -x, so "<a -x t> <b>" stops at 3. The same text is readable
  // as an upload.
  const Unreadable cases[] = {
      {u"a <b>", true, "The filter 'a <b>' is not valid (stopped at 2)"},
      {u"<a> b", true, "The filter '<a> b' is not valid - no opening '<' (stopped at 4)"},
      {u"<a -x t> <b>", false, "The filter '<a -x t> <b>' is not valid - unexpected exclude list (stopped at 3)"},
      {u"<a> <b -x t>", true, "The filter '<a> <b -x t>' is not valid - unexpected exclude list (stopped at 7)"},
      {u"<a> <b> c", true, "The filter '<a> <b> c' is not valid - unexpected 'c' (stopped at 8)"},
      {u"<a> <b", false, "The filter '<a> <b' is not valid - no closing '>' (stopped at 6)"},
      {u"a>", true, "The filter 'a>' is not valid - mismatching '>' (stopped at 1)"},
  };
  for (const Unreadable& c : cases) {
    const std::string error = ErrorOf([&] {
      CFilterParser parser(c.text);
      CFileExploreFilter first, second;
      parser.ReadTransfer(&first, &second, c.upload);
    });
    EXPECT_EQ(error, c.message) << Narrow(c.text);
  }
}

TEST(FilterParser, EntriesAfterOneTransferAreReadInTurn) {
  // The -r stands after the second comma, so it must set 01 in the last pair and leave the two
  // earlier entries at 00.
  CFilterParser parser(u"<a> <b>, c ,-r <d\\*> <e\\*>");
  std::vector<std::string> read;
  while (!parser.AtEnd()) {
    CFileExploreFilter first, second;
    parser.ReadTransfer(&first, &second, true);
    read.push_back(Describe(first) + " => " + Describe(second));
  }
  EXPECT_EQ(read, (std::vector<std::string>{"00|.\\|a| => 00|.\\|b|", "00|.\\|c| => 00|.\\|c|",
                                            "03|d\\|*| => 03|e\\|*|"}));
}

}  // namespace
