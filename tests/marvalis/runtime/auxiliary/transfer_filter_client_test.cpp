// Transfer entries resolved on the client: the client side against a real folder, the server
// side against the server's root (which need not exist here), the wildcard rules between source
// and destination, skipped and rejected entries, and the client entries that name nothing yet.
#include "runtime/auxiliary/transfer_filter_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_test_support.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "runtime/auxiliary/file_path.h"
#include "runtime/auxiliary/filter_list.h"
#include "runtime/auxiliary/server_exception.h"

using filter_test::Describe;
using filter_test::Narrow;
using NAuxiliary::CAbsoluteFilePath;
using NAuxiliary::CFileExploreFilterList;
using NAuxiliary::CServerException;

namespace {

using Filters = std::vector<std::string>;

// The result of one resolving call, with the filters as texts so that a whole outcome can be
// compared and printed. The client and server lists run in parallel, the entry at one index
// belonging to its partner at the same index. A rejected entry clears accepted, but the other
// entries of the text may still be listed.
struct Outcome {
  bool accepted = false;
  Filters client, server;
  std::vector<int> unmatched;

  bool operator==(const Outcome& other) const {
    return accepted == other.accepted && client == other.client && server == other.server &&
           unmatched == other.unmatched;
  }
};

// Found by the test framework through the namespace of Outcome, so it has to stay beside the type
// for a failed comparison to print readable text.
void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << (outcome.accepted ? "true" : "false") << " client" << testing::PrintToString(outcome.client) << " server"
       << testing::PrintToString(outcome.server) << " unmatched" << testing::PrintToString(outcome.unmatched);
}

Filters DescribeAll(const CFileExploreFilterList& list) {
  Filters filters;
  for (size_t i = 0; i < list.Count(); ++i) filters.push_back(Describe(list.Item(i)));
  return filters;
}

bool MakeClientFile(const char16_t* path) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// C:\Client holds a.txt, docs\ and sub\s.txt; C:\Other lies beside it.
class TransferFilterTest : public testing::Test {
 protected:
  void SetUp() override {
    // CreateDirectoryW makes one level and fails for an existing folder. The parent therefore
    // comes first, and each test has to start without these folders.
    for (const char16_t* folder : {u"C:\\Client", u"C:\\Client\\docs", u"C:\\Client\\sub", u"C:\\Other"})
      ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
    ASSERT_TRUE(MakeClientFile(u"C:\\Client\\a.txt"));
    ASSERT_TRUE(MakeClientFile(u"C:\\Client\\sub\\s.txt"));
  }

  // Resolves a text against the two fixed roots. Exceptions are let through, which Failures needs.
  // The lists are described before they go out of scope, so the outcome holds plain texts.
  static Outcome Run(const char16_t* text, bool upload) {
    CFileExploreFilterList client, server;
    Outcome outcome;
    outcome.accepted = NAuxiliary::ParseTransferFilterOnClient(text, client, CAbsoluteFilePath(u"C:\\Client"),
                                                               CAbsoluteFilePath(u"\\\\srv\\projects"), upload, server,
                                                               outcome.unmatched);
    outcome.client = DescribeAll(client);
    outcome.server = DescribeAll(server);
    return outcome;
  }
};

struct Case {
  const char16_t* text;
  Outcome expected;
};

TEST_F(TransferFilterTest, Uploads) {
  // The client side is the source, so an entry naming nothing there is skipped and the text is
  // still accepted; with -r it is kept. An existing folder stands for its whole tree: "<sub>"
  // becomes "sub\" with "*.*" and flags 03, and the server side gets the same 01. A destination of
  // "*.*" takes over a single source name, but "*.txt" for a.txt is rejected.
  const Case cases[] = {
      {u"*.txt", {true, {"02|.\\|*.txt|"}, {"02|.\\|*.txt|"}, {}}},
      {u"<*.txt> <out\\*.doc>", {true, {"02|.\\|*.txt|"}, {"02|out\\|*.doc|"}, {}}},
      {u"<a.txt> <out\\*.*>", {true, {"00|.\\|a.txt|"}, {"00|out\\|a.txt|"}, {}}},
      {u"<a.txt> <out\\*.txt>", {false, {}, {}, {}}},
      {u"<*.txt> <out\\>", {true, {"02|.\\|*.txt|"}, {"02|out\\|*.txt|"}, {}}},
      {u"<*.txt> <out\\name.txt>", {true, {"02|.\\|*.txt|"}, {"00|out\\|name.txt|"}, {}}},
      {u"nothing.txt", {true, {}, {}, {}}},
      {u"missing\\*.txt", {true, {}, {}, {}}},
      {u"-r nothing.txt", {true, {"01|.\\|nothing.txt|"}, {"01|.\\|nothing.txt|"}, {}}},
      {u"<*.txt -x a*> <srv\\*.txt>", {true, {"02|.\\|*.txt|a*"}, {"02|srv\\|*.txt|a*"}, {}}},
      {u"<sub> <out\\*.*>", {true, {"03|sub\\|*.*|"}, {"03|out\\|*.*|"}, {}}},
      {u"<*.txt> <srv\\.>", {true, {"02|.\\|*.txt|"}, {"02|srv\\|*.txt|"}, {}}},
      {u"<*.txt> <srv\\..>", {true, {"02|.\\|*.txt|"}, {"02|.\\|*.txt|"}, {}}},
      // Climbing above the server's root stays at the root, as ".." above any root does.
      {u"<*.txt> <..\\..\\x\\*.txt>", {true, {"02|.\\|*.txt|"}, {"02|x\\|*.txt|"}, {}}},
      {u"<a.txt> <out\\*.txt>, *.txt", {false, {"02|.\\|*.txt|"}, {"02|.\\|*.txt|"}, {}}},
      {u"-s <a.txt\\x> <y>", {true, {}, {}, {}}},
      {u"", {true, {}, {}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text, true), c.expected) << Narrow(c.text);
}

TEST_F(TransferFilterTest, Downloads) {
  // Here the client side is the destination. A plain client name that does not exist yet is kept
  // and its index reported: in the three-entry text, nothing.txt and gone.txt give 0 and 2. With a
  // wildcard source the missing "newdir" is taken as a folder and receives the pattern. A path
  // below the file a.txt is skipped, unless -s keeps it.
  const Case cases[] = {
      {u"<*.txt> <srv\\*.txt>", {true, {"02|.\\|*.txt|"}, {"02|srv\\|*.txt|"}, {}}},
      {u"<nothing.txt>", {true, {"00|.\\|nothing.txt|"}, {"00|.\\|nothing.txt|"}, {0}}},
      {u"<docs\\> <srv\\*.doc>", {true, {"02|docs\\|*.doc|"}, {"02|srv\\|*.doc|"}, {}}},
      {u"<newdir> <srv\\*.doc>", {true, {"02|newdir\\|*.doc|"}, {"02|srv\\|*.doc|"}, {}}},
      {u"<missing\\x.txt>", {true, {"00|missing\\|x.txt|"}, {"00|missing\\|x.txt|"}, {0}}},
      {u"<*.txt> <srv\\a.txt>", {true, {"02|.\\|*.txt|"}, {"00|srv\\|a.txt|"}, {}}},
      {u"<a.txt> <srv\\*.txt>", {false, {}, {}, {}}},
      {u"-s <a.txt\\x>", {true, {"04|a.txt\\|x|"}, {"04|a.txt\\|x|"}, {0}}},
      {u"<a.txt\\x>", {true, {}, {}, {}}},
      {u"nothing.txt, <*.txt> <s\\*.txt>, <gone.txt>",
       {true,
        {"00|.\\|nothing.txt|", "02|.\\|*.txt|", "00|.\\|gone.txt|"},
        {"00|.\\|nothing.txt|", "02|s\\|*.txt|", "00|.\\|gone.txt|"},
        {0, 2}}},
      {u"<a.txt> <b.txt -x c>", {true, {"00|.\\|a.txt|"}, {"00|.\\|b.txt|c"}, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.text, false), c.expected) << Narrow(c.text);
}

TEST_F(TransferFilterTest, Failures) {
  struct Failure {
    const char16_t* text;
    bool upload;
    const char* source;
    const char* message;
  };
  // The message names the source first, so for a download the server filter comes before the
  // client filter although it is written second. C:\Other exists, yet it is refused because it
  // lies outside the client root. The last text fails in the parser, whose exception arrives with
  // its own source.
  const Failure cases[] = {
      {u"<*.t?t> <out\\*.txt>", true, "ResolveTransferFilter",
       "The source filter '<.\\*.t?t>' and destination filter '<out\\*.txt>' have incompatible wildcards"},
      {u"<s*.txt> <a?.txt>", false, "ResolveTransferFilter",
       "The source filter '<.\\a?.txt>' and destination filter '<.\\s*.txt>' have incompatible wildcards"},
      {u"<*.txt> <C:\\elsewhere\\*.txt>", true, "ParseTransferFilterOnClient",
       "The server filter '<C:\\elsewhere\\*.txt>' is not valid given the base path '\\\\srv\\projects\\'"},
      {u"<..\\Other\\*.txt> <a\\*.txt>", true, "ParseTransferFilterOnClient",
       "The client filter '<..\\Other\\*.txt>' is not valid given the base path 'C:\\Client\\'"},
      {u"<*.txt -x a*> <srv\\*.txt>", false, "CFilterParser::ParseFilter",
       "The filter '<*.txt -x a*> <srv\\*.txt>' is not valid - unexpected exclude list (stopped at 7)"},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    try {
      Run(c.text, c.upload);
      // Reached only when Run returns normally; without it, a wrongly accepted text would pass
      // unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const CServerException& error) {
      EXPECT_STREQ(error.Source(), c.source);
      EXPECT_EQ(error.Code(), E_INVALIDARG);
      EXPECT_EQ(Narrow(error.GetText()), c.message);
    }
  }
}

}  // namespace
