// The domain and project lists: plain names on a single-domain site, "domain.project" otherwise,
// the index getters, the version rules and the project records of the Ex form.
#include <gtest/gtest.h>

#include <map>

#include "kx/codepage.h"
#include "records/kx_file_rec.h"
#include "session_fixture.h"

namespace {

using kxtest::FakeList;

// The fake connection builds its lists from the domains and projects a test fills in, so a test
// sets these before it calls an export.
class ListsTest : public brisquet_test::SessionTest {
 protected:
  void SetUp() override {
    brisquet_test::SessionTest::SetUp();
    // Each read of DomainsList gives a list of its own.
    connection.object->OnGet(u"DomainsList", [this](kxtest::LateCall&) {
      std::vector<_variant_t> items;
      for (const std::u16string& domain : domains) items.push_back(_variant_t(domain.c_str()));
      // The export removes the items of the list it gets, so a shared list would be empty at the
      // next read. The new list is taken with back() at once, because growth of the vector may
      // move the elements.
      lists.emplace_back(journal, u"Domains", items);
      return kxtest::Dispatch(lists.back().object);
    });
    connection.object->OnGet(u"ProjectsListEx", [this](kxtest::LateCall& call) {
      std::vector<_variant_t> items;
      // The map's operator[] makes an empty entry for an unknown domain, so such a domain gives an
      // empty list and not a failure.
      for (const std::u16string& project : projects[call.Text(0)]) items.push_back(_variant_t(project.c_str()));
      lists.emplace_back(journal, u"Projects", items);
      return kxtest::Dispatch(lists.back().object);
    });
    connection.object->OnGet(u"ProjectsList", [this](kxtest::LateCall&) {
      // The fixed name Old tells this member's answer apart from that of ProjectsListEx.
      lists.emplace_back(journal, u"Projects", std::vector<_variant_t>{_variant_t(u"Old")});
      return kxtest::Dispatch(lists.back().object);
    });
  }
  // Reads the list through the index getter, with valid indexes from 0 to count - 1. A count still
  // at -1 gives no names at all.
  std::vector<std::string> Names(int32_t count) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
      char buffer[1024];
      EXPECT_EQ(KxAPI_GetDatabaseNameFromList(i, buffer), 0);
      names.push_back(buffer);
    }
    return names;
  }

  std::vector<std::u16string> domains;
  std::map<std::u16string, std::vector<std::u16string>> projects;
  std::vector<FakeList> lists;
};

TEST_F(ListsTest, ASingleDefaultDomainListsPlainNames) {
  domains = {u"default"};
  projects[u"default"] = {u"P1", u"P2"};
  // Starts at -1, so a call that leaves the count unwritten can be told from one that writes 0.
  int32_t count = -1;
  EXPECT_EQ(KxAPI_CreateKxDatabasesList(&count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Names(count), (std::vector<std::string>{"P1", "P2"}));
}

TEST_F(ListsTest, SeveralDomainsListDomainAndProject) {
  domains = {u"A", u"B"};
  projects[u"A"] = {u"P1", u"P2"};
  projects[u"B"] = {u"P1"};
  int32_t count = -1;
  EXPECT_EQ(KxAPI_CreateKxDatabasesList(&count), 0);
  // The order is domain by domain. P1 exists in both domains, and only the prefix keeps the two
  // entries apart.
  EXPECT_EQ(Names(count), (std::vector<std::string>{"A.P1", "A.P2", "B.P1"}));
  // The fresh list was emptied from its last item to its first.
  EXPECT_EQ(journal->Matching("Domains.Remove"), (std::vector<std::string>{"Domains.Remove(2)", "Domains.Remove(1)"}));
  char buffer[1024] = "stale";
  // With three names, indexes 0 to 2 are valid; 3 and -1 both give 2, and no error text is set.
  EXPECT_EQ(KxAPI_GetDatabaseNameFromList(count, buffer), 2);
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(KxAPI_GetDatabaseNameFromList(-1, buffer), 2);
}

TEST_F(ListsTest, DomainsFrom750Only) {
  domains = {u"A", u"B"};
  int32_t count = -1;
  EXPECT_EQ(KxAPI_CreateDomainList(&count), 0);
  EXPECT_EQ(count, 2);
  char buffer[1024];
  EXPECT_EQ(KxAPI_GetDomainFromList(1, buffer), 0);
  EXPECT_STREQ(buffer, "B");
  State().version = 720;
  journal->Clear();
  // Back to -1, so the 0 expected below must have been written by the call.
  count = -1;
  EXPECT_EQ(KxAPI_CreateDomainList(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(journal->Calls().empty());
  // Below 750 the getter succeeds with an empty text even though the list has no entries, so 0
  // alone does not mean that a domain was found.
  EXPECT_EQ(KxAPI_GetDomainFromList(0, buffer), 0);
  EXPECT_STREQ(buffer, "");
  // Below 750 the plain project list.
  EXPECT_EQ(KxAPI_CreateKxDatabasesListDmn("A", &count), 0);
  EXPECT_EQ(Names(count), std::vector<std::string>{"Old"});
}

TEST_F(ListsTest, TheProjectsOfOneDomain) {
  projects[u"A"] = {u"P1", u"P2"};
  int32_t count = -1;
  EXPECT_EQ(KxAPI_CreateKxDatabasesListDmn("A", &count), 0);
  EXPECT_EQ(Names(count), (std::vector<std::string>{"P1", "P2"}));
  count = -1;
  // An empty domain succeeds without touching the count, so callers have to give it a value
  // beforehand.
  EXPECT_EQ(KxAPI_CreateKxDatabasesListDmn("", &count), 0);
  EXPECT_EQ(count, -1);
  State().connection.Clear();
  // Without a connection object both list exports give 1.
  EXPECT_EQ(KxAPI_CreateKxDatabasesListDmn("A", &count), 1);
  EXPECT_EQ(KxAPI_CreateKxDatabasesList(&count), 1);
}

TEST_F(ListsTest, TheRecordsOfTheExFormAndTheirListDomain) {
  projects[u""] = {u"Alpha", u"Beta"};
  projects[u"A"] = {u"P1"};
  // Expected text comes from the same record class, so the test does not fix the record format
  // itself.
  TKxFileRec expected;
  expected.SetText(u"");
  for (const char16_t* name : {u"Alpha", u"Beta"}) {
    // Starts each record afresh, so the value of the record before is not carried along.
    expected.ClearRecord();
    expected.AddValue(u"DBName", name);
    expected.WriteRecord();
  }
  const std::string text = KxToUtf8(expected.GetText());
  // The text must be longer than the 9 characters that fit below, or the truncation would not be
  // tested.
  ASSERT_GT(text.size(), 9u);
  char buffer[10];
  int32_t length = 10;
  EXPECT_EQ(KxAPI_CreateKxDatabasesListEx(&length, buffer), 0);
  EXPECT_EQ(std::string(buffer), text.substr(0, 9));
  // The length goes in as the buffer's capacity and comes back as the full size with terminator: a
  // text of 30 bytes gives 31 although only 9 were copied. A result above the capacity tells the
  // caller that the text was cut.
  EXPECT_EQ(length, static_cast<int32_t>(text.size()) + 1);

  char whole[256];
  length = sizeof whole;
  EXPECT_EQ(KxAPI_CreateKxDatabasesListExDmn("A", &length, whole), 0);
  EXPECT_NE(std::string(whole).find("P1"), std::string::npos) << whole;
  // The list domain served that one call.
  journal->Clear();
  // The call before overwrote the length with the needed size, so the capacity has to be given
  // again.
  length = sizeof whole;
  EXPECT_EQ(KxAPI_CreateKxDatabasesListEx(&length, whole), 0);
  // The empty index shows that domain A of the call before was not carried over.
  EXPECT_EQ(journal->Matching("Connection.ProjectsListEx"),
            std::vector<std::string>{"Connection.ProjectsListEx[]"});
  EXPECT_EQ(State().listDomain, u"");
}

}  // namespace
