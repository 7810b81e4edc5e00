// The generated server-function rows of the two API classes: which members are rows, what each
// row sends and expects, and the fixed ids of the interfaces and of the dual members.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ferrant_api_server_calls.h"
#include "kx/dispatch/table_dispatch.h"
#include "kx/guid.h"

namespace {

using K = TKxValueKind;

// Compares by text and returns the first match, or null when no row has the name. The pointer
// refers to the caller's storage, so the vector behind the span must outlive it; the tests keep it
// in a named local for that reason.
const TServerFunctionRow* FindRow(std::span<const TServerFunctionRow> rows, std::u16string_view member) {
  for (const TServerFunctionRow& row : rows) {
    if (row.Member == member) return &row;
  }
  return nullptr;
}

// All rows of an API class's chain.
std::vector<TServerFunctionRow> RemApiRows() {
  // Rows are copied out of the per-interface tables in chain order, base interface first. An
  // interface without rows adds nothing.
  std::vector<TServerFunctionRow> all;
  for (auto rows : {KxServerRowsOf<IKxServerApi>(), KxServerRowsOf<IKxServerApi2>(), KxServerRowsOf<IKxServerApi3>(),
                    KxServerRowsOf<IKxServerApi4>()}) {
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}
// Kept apart from the project API's rows because the two classes share member names: RunQuery
// takes four arguments there and a single text here, so a merged list would make a lookup by name
// ambiguous.
std::vector<TServerFunctionRow> DomApiRows() {
  std::vector<TServerFunctionRow> all;
  for (auto rows : {KxServerRowsOf<IDomApi>(), KxServerRowsOf<IDomApi2>(), KxServerRowsOf<IDomApi3>(),
                    KxServerRowsOf<IDomApi4>()}) {
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

// A changed count means that a member gained or lost its row. Adjust the number only together with
// the lists of local members in the tests below.
TEST(ServerRows, CountsPerInterface) {
  struct Case {
    const char* name;
    size_t rows;
  } cases[] = {
      {"IKxServerApi", KxServerRowsOf<IKxServerApi>().size()},   {"IKxServerApi2", KxServerRowsOf<IKxServerApi2>().size()},
      {"IKxServerApi3", KxServerRowsOf<IKxServerApi3>().size()}, {"IKxServerApi4", KxServerRowsOf<IKxServerApi4>().size()},
      {"IDomApi", KxServerRowsOf<IDomApi>().size()},             {"IDomApi2", KxServerRowsOf<IDomApi2>().size()},
      {"IDomApi3", KxServerRowsOf<IDomApi3>().size()},           {"IDomApi4", KxServerRowsOf<IDomApi4>().size()},
  };
  // 216 members of the project API less its 13 with local logic; the settings interfaces have
  // none. 96 members of IDomApi less 11, IDomApi2 has one of four, IDomApi3 and IDomApi4 are all
  // rows.
  const size_t expected[] = {203, 0, 0, 0, 85, 1, 8, 1};
  // Cases and expected counts are paired by position, and the loop bound comes from cases alone,
  // so both arrays must keep the same length and order.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].rows, expected[i]) << cases[i].name;
}

TEST(ServerRows, EveryRowSendsItsOwnName) {
  for (const auto& rows : {RemApiRows(), DomApiRows()}) {
    // A fresh set for each class, since a name such as RunQuery may occur once in both.
    std::set<std::u16string> seen;
    for (const TServerFunctionRow& row : rows) {
      // Building strings makes this a comparison of characters rather than of pointers.
      EXPECT_EQ(std::u16string(row.Function), std::u16string(row.Member));
      // insert reports false when the name is already in the set. The message shows just the first
      // three characters, "Pos" for PostBug, which is enough to search for.
      EXPECT_TRUE(seen.insert(row.Member).second) << "twice: " << std::string(row.Member, row.Member + 3);
      // Fewer outs than answers is allowed: ConnectProject expects two answer values and hands
      // back one. More outs than answers would leave an out with no value to take.
      EXPECT_LE(row.OutCount, row.Answers.size());
    }
  }
}

// These members run code of their own, so a generated row for one of them would be a second,
// competing definition of the call.
TEST(ServerRows, MembersWithLocalLogicHaveNoRow) {
  const char16_t* remLocal[] = {u"KxapiRelease", u"KxapiInit", u"KxapiInitEx", u"PingToServer", u"Login", u"Logout",
                                u"CancelRequest", u"GenericFRecCall", u"GenericStreamDownloadCall",
                                u"GenericStreamUploadCall", u"SetLoginMode", u"Clone",
                                u"GenericStreamDownloadCallWithAlternativeTimeout", u"SetServerCredentials",
                                u"ApplyCookie", u"UseInstanceCache", u"GetBasicAuthHeaderModeKey"};
  auto rem = RemApiRows();
  // A null result proves only that no row has this exact text, so a name added to the list must be
  // spelt as the member is.
  for (const char16_t* name : remLocal) EXPECT_EQ(FindRow(rem, name), nullptr);
  const char16_t* domLocal[] = {u"KxapiInit", u"KxapiRelease", u"PingToServer", u"DSApi_Connect", u"Login", u"Logout",
                                u"GenericFRecCall", u"KxapiInitEx", u"SetCookie", u"SetOwnerHWND", u"SetExecutionMode"};
  auto dom = DomApiRows();
  for (const char16_t* name : domLocal) EXPECT_EQ(FindRow(dom, name), nullptr);
}

// The expected shape of one row, compared field by field in ExpectRow.
struct RowCase {
  const char16_t* member;
  // Kinds in the order they are sent; both order and length must match.
  std::vector<K> arguments;
  std::vector<K> answers;
  // How many of the answers reach the caller. SSPRSendMail has one answer and 0 here, so its value
  // is read and dropped.
  int outCount;
  // The whole flag byte is compared, so a flag that the row has and the case doesn't list fails as
  // well.
  uint8_t flags;
};

void ExpectRow(std::span<const TServerFunctionRow> rows, const RowCase& c) {
  std::string name(c.member, c.member + std::char_traits<char16_t>::length(c.member));
  const TServerFunctionRow* row = FindRow(rows, c.member);
  // The fatal check leaves only this helper, before the null row is dereferenced; the caller's
  // loop goes on with its next case.
  ASSERT_NE(row, nullptr) << name;
  // Spans have no equality operator, so both sides are compared as vectors.
  EXPECT_EQ(std::vector<K>(row->Arguments.begin(), row->Arguments.end()), c.arguments) << name;
  EXPECT_EQ(std::vector<K>(row->Answers.begin(), row->Answers.end()), c.answers) << name;
  EXPECT_EQ(row->OutCount, c.outCount) << name;
  EXPECT_EQ(row->Flags, c.flags) << name;
}

TEST(ServerRows, ProjectApiSpotChecks) {
  // The session check is expressed by its exemption flag: a row with no flags is one that does
  // check the session, as RowFlagHelpers confirms for PostBug.
  const uint8_t none = 0;
  const RowCase cases[] = {
      // rule A: one text in, one text out, with the session check
      {u"PostBug", {K::WideString}, {K::WideString}, 1, none},
      {u"GetTreeRoot", {K::WideString}, {K::WideString}, 1, none},
      {u"Analysis_GetSummaryData", {K::WideString}, {K::WideString}, 1, none},
      // rule B: one text in, no answer value
      {u"ClearHistory", {K::WideString}, {}, 0, none},
      {u"ConnectAsAdmin", {K::WideString}, {}, 0, none},
      {u"SynchronizeFollowUps", {K::WideString}, {}, 0, none},
      // typed calls
      {u"ConnectProject", {K::WideString}, {K::WideString, K::Integer}, 1,
       kServerRowNoSessionCheck | kServerRowKeepsProjectSession},
      {u"DisconnectProject", {}, {}, 0, kServerRowResetsProjectSession},
      {u"GetProjectList", {K::WideString, K::Integer}, {K::WideString}, 1, kServerRowNoSessionCheck},
      {u"RunQuery", {K::WideString, K::Integer, K::Boolean, K::WideString},
       {K::Integer, K::Integer, K::WideString, K::WideString}, 4, none},
      {u"GetSimilarBugsById", {K::Integer, K::Integer}, {K::WideString}, 1, none},
      {u"GetProjectProperties", {}, {K::WideString}, 1, none},
      {u"SetAttachmentStream", {K::WideString, K::Variant}, {}, 0, none},
      {u"GetAttachmentStream", {K::WideString}, {K::Variant}, 1, none},
      {u"GetFile", {K::WideString}, {K::WideString, K::Variant}, 2, none},
      {u"SendMail", {K::WideString}, {K::Integer}, 1, none},
      {u"GetDomainList", {}, {K::WideString}, 1, kServerRowNoSessionCheck},
      {u"CreateDatabase", {K::WideString, K::Integer, K::WideString, K::WideString, K::WideString, K::WideString}, {}, 0,
       none},
      {u"DiconnectAdmin", {}, {}, 0, none},
      {u"GetFolderInfoExt", {K::WideString, K::WideString, K::WideString, K::Boolean, K::WideString},
       {K::WideString, K::WideString, K::WideString, K::Boolean, K::Integer}, 5, none},
      {u"Upload", {K::Boolean, K::WideString, K::WideString, K::Variant}, {K::WideString, K::Integer, K::Integer}, 3,
       none},
      {u"Download", {K::Boolean, K::WideString, K::WideString, K::Integer},
       {K::WideString, K::Variant, K::Integer, K::Integer}, 4, none},
      // file transfers: the file name is not sent
      {u"DownloadRepositoryFiles", {K::WideString}, {K::WideString}, 1, kServerRowDownload},
      {u"UploadRepositoryFiles", {K::WideString}, {K::WideString}, 1, kServerRowUpload},
      {u"GetQueryResultByStream", {K::WideString}, {K::WideString}, 1, kServerRowDownload},
      // one answer value expected and dropped
      {u"SSPRSendMail", {K::WideString}, {K::WideString}, 0, kServerRowNoSessionCheck},
      {u"SSPRChangePassword", {K::WideString}, {K::WideString}, 0, kServerRowNoSessionCheck},
      {u"GetVisibleProjects", {K::WideString}, {K::WideString}, 1, kServerRowNoSessionCheck},
      {u"UpdateClientPerformanceData", {K::WideString}, {K::WideString}, 1, kServerRowNoSessionCheck},
      {u"IncServersVersion", {}, {}, 0, none},
  };
  // Held in a local because ExpectRow receives a span over this vector.
  auto rows = RemApiRows();
  for (const RowCase& c : cases) ExpectRow(rows, c);
}

// Uses the rows of the site administration chain only, so that RunQuery is matched against its
// one-text form.
TEST(ServerRows, SiteAdministrationSpotChecks) {
  const uint8_t none = 0;
  const RowCase cases[] = {
      {u"CreateDomain", {K::WideString}, {K::WideString}, 1, none},
      {u"RunQuery", {K::WideString}, {K::WideString}, 1, none},  // a rule member here, unlike the project API
      {u"GetFrecConsts", {}, {K::WideString}, 1, none},
      {u"TestConnection", {K::WideString}, {K::Integer}, 1, none},
      {u"SetAdminParams", {K::WideString}, {K::WideString}, 1, kServerRowNoSessionCheck},
      {u"GetAuthModeInfo", {K::WideString}, {K::WideString}, 1, kServerRowNoSessionCheck},
      {u"ImportProject", {K::WideString}, {K::WideString}, 1, kServerRowUpload},
      {u"DownloadFile", {K::WideString}, {K::WideString}, 1, kServerRowDownload},
      {u"DiscoverMailSettings", {K::WideString}, {K::WideString}, 1, none},
  };
  auto rows = DomApiRows();
  for (const RowCase& c : cases) ExpectRow(rows, c);
}

TEST(ServerRows, RowFlagHelpers) {
  auto rows = RemApiRows();
  const TServerFunctionRow* connect = FindRow(rows, u"ConnectProject");
  const TServerFunctionRow* download = FindRow(rows, u"DownloadRepositoryFiles");
  const TServerFunctionRow* post = FindRow(rows, u"PostBug");
  // All three pointers are tested before use; they point into rows, which must stay unchanged
  // until the end of the test.
  ASSERT_TRUE(connect && download && post);
  // ConnectProject carries both the no-check and the keeps-session flag, so it shows that each
  // helper looks at its own bit and isn't misled by the other.
  EXPECT_FALSE(connect->SessionCheck());
  EXPECT_TRUE(post->SessionCheck());
  EXPECT_TRUE(download->IsFileTransfer());
  EXPECT_FALSE(connect->IsFileTransfer());
  EXPECT_TRUE(connect->Has(kServerRowKeepsProjectSession));
  EXPECT_FALSE(connect->Has(kServerRowResetsProjectSession));
}

// The dual interfaces keep the dispatch ids they were released with.
TEST(ServerRows, SiteAdministrationDispatchIds) {
  struct Case {
    const char16_t* name;
    DISPID id;
  } cases[] = {
      {u"CreateDomain", 1},       {u"RestoreProject", 8},          {u"GetFrecConsts", 10},
      {u"KxapiInit", 17},         {u"DSApi_Connect", 22},          {u"RemoveDBServers", 39},
      {u"GetAdminParams", 43},    {u"GetDirSpace", 51},            {u"GetMapiProfile", 54},
      {u"Login", 89},             {u"UpdateProjectTextIndexes", 97}, {u"GenericFRecCall", 1000},
      {u"KxapiInitEx", 1003},     {u"GenericStreamDownloadCallWithAlternativeTimeout", 1004},
      {u"GetAuthModeInfo", 1005}, {u"SetExecutionMode", 1006},     {u"SetCookie", 1007},
      {u"SetOwnerHWND", 1008},    {u"UpdateLdapServer", 1009},     {u"GetLdapServers", 1011},
      {u"SetUserAuthData", 1016}, {u"DiscoverMailSettings", 1017},
  };
  // The lookup starts at the last interface of the chain, while the names come from all over it,
  // so they resolve only if the search goes on into the base tables.
  const KxDispTable& table = KxDispTableOf<IDomApi4>();
  for (const Case& c : cases) {
    // LPOLESTR points to writable characters, so the constant name is copied into a string that
    // lives through the call.
    std::u16string name = c.name;
    LPOLESTR names[] = {name.data()};
    // Zero is none of the expected ids, so an id that the lookup left unwritten cannot pass.
    DISPID id = 0;
    ASSERT_EQ(KxGetIDsOfNamesFromTable(table, names, 1, &id), S_OK);
    EXPECT_EQ(id, c.id);
  }
  // Gaps inside the numbering (9, 40 to 42, 52, 53) and the neighbours of its two ranges: 98
  // follows 97, 999 precedes 1000 and 1018 follows 1017. A member that takes one of these ids
  // fails here.
  for (DISPID unused : {9, 40, 41, 42, 52, 53, 98, 999, 1018}) {
    void* object = nullptr;
    EXPECT_EQ(KxFindDispMember(table, unused, DISPATCH_METHOD, &object), nullptr) << unused;
  }
}

// Every member of the dual chain is either a row or one of the hand-written ones.
TEST(ServerRows, SiteAdministrationRowsCoverTheDualChain) {
  // Must be the exact complement of the rows: 14 names here and 85 + 1 + 8 + 1 = 95 rows make up
  // the 109 members of the chain.
  std::set<std::u16string> handWritten = {u"KxapiInit", u"KxapiRelease", u"PingToServer", u"DSApi_Connect",
                                          u"Login", u"Logout", u"GenericFRecCall", u"GenericStreamDownloadCall",
                                          u"GenericStreamUploadCall", u"KxapiInitEx",
                                          u"GenericStreamDownloadCallWithAlternativeTimeout", u"SetCookie",
                                          u"SetOwnerHWND", u"SetExecutionMode"};
  auto rows = DomApiRows();
  size_t members = 0;
  // Each table holds its own interface's members and links to its base, so the walk runs from
  // IDomApi4 back to IDomApi and ends at null.
  for (const KxDispTable* t = &KxDispTableOf<IDomApi4>(); t != nullptr; t = t->base) {
    for (UINT i = 0; i < t->memberCount; ++i) {
      ++members;
      std::u16string name = t->members[i].name;
      bool isRow = FindRow(rows, name) != nullptr;
      // Inequality of two booleans acts as an exclusive or. Login (no row, listed) and
      // CreateDomain (row, not listed) pass; a member found in both places or in neither fails.
      EXPECT_NE(isRow, handWritten.count(name) == 1) << std::string(name.begin(), name.end());
    }
  }
  // Guards the loop itself: a chain cut short would skip members without failing any check above.
  EXPECT_EQ(members, 96u + 4u + 8u + 1u);
}

TEST(ServerRows, FixedIdentifiers) {
  struct Case {
    // A reference, so the comparison reads the declared constant itself.
    const GUID& id;
    const char16_t* text;
  } cases[] = {
      {CLSID_JWebRemApiLink, u"{52596835-C6ED-41A1-8713-E2F7CD2EBE8B}"},
      {CLSID_JWebDomApi, u"{EE5E24D5-B026-45F6-A4CD-FE922922B604}"},
      {IID_IKxServerApi, u"{4588EE10-9267-4C11-9601-07A953C2AD82}"},
      {IID_IKxServerApi2, u"{39BE48A1-4D37-47A0-B7F4-E3844BEBF292}"},
      {IID_IKxServerApi3, u"{52EDFFA5-BE40-435C-ABFB-C1DE3C7B760D}"},
      {IID_IKxServerApi4, u"{4D80BA9F-76E9-4A5C-86C0-14469F90E2B0}"},
      {IID_IQuillonAuthorization, u"{096FD83B-3BBC-4215-B732-80F3AC566C32}"},
      {IID_IKxProgressNotify, u"{B3391F80-3861-11D3-AFAB-00600855298D}"},
      {IID_IRequestReporter, u"{B72575EC-2E8A-41AF-8986-CBF022A240E1}"},
      {IID_IDomApi, u"{DB84599F-CE51-11D3-A8B3-00104B3E8DD1}"},
      {IID_IDomApi2, u"{C8E4632E-388B-11E2-B0C6-E4CE6088709B}"},
      {IID_IDomApi3, u"{D56FCDF0-F5C6-41FA-A1E1-2F88540D0AEC}"},
      {IID_IDomApi4, u"{5808B636-0598-45BA-8D29-1EF85C4ADC25}"},
      {IID_IDomApiProgressNotify, u"{57E91CC0-F044-11D4-93E6-0050DA17ADE1}"},
      {LIBID_FERRANT, u"{B76D5F41-03E4-11D3-9283-C64D8B0080FF}"},
  };
  for (const Case& c : cases) {
    GUID parsed{};
    // Interface, class and library ids are all plain GUIDs, so one parser serves for the whole
    // list.
    ASSERT_EQ(CLSIDFromString(c.text, &parsed), S_OK);
    // A GUID in braces has 38 characters: 32 digits, 4 hyphens and 2 braces.
    EXPECT_TRUE(parsed == c.id) << std::string(c.text, c.text + 38);
  }
  // Each class offers the last interface of its chain as its default, so adding a newer interface
  // means revisiting these lines.
  EXPECT_TRUE(KxClass_JWebRemApiLink::DefaultInterface() == IID_IKxServerApi4);
  EXPECT_TRUE(KxClass_JWebRemApiLink::DefaultSource() == IID_IKxProgressNotify);
  EXPECT_TRUE(KxClass_JWebDomApi::DefaultInterface() == IID_IDomApi4);
  EXPECT_TRUE(KxClass_JWebDomApi::DefaultSource() == IID_IDomApiProgressNotify);
  EXPECT_EQ(EXECUTION_MODE_NON_INTERACTIVE, 2);
}

}  // namespace
