// The representative requirement coverage: the request built from the factory's filter record and
// the query's own items, sent through the link's transport, and the list built from the answer.
#include <gtest/gtest.h>

#include "helper_fakes.h"
#include "helper_test_support.h"
#include "runtime/helpers/helper_services.h"
#include "runtime/helpers/requirement_coverage.h"
#include "runtime/records/cfrec.h"
#include "support/seam_guard.h"

namespace {

using helpers_test::TakeErrorDescription;

// Kept at namespace scope because MakeFactory is installed as a plain function pointer and has no
// other way to reach the fixture. Both pointers are borrowed; the fixture's CComPtr members keep
// the objects alive.
struct CoverageInstalled {
  fakes::ListSource* factory = nullptr;  // the next factory to hand out (one reference)
  _IKxServerLinkServices* linkSeen = nullptr;
  HRESULT makeResult = S_OK;
} g_coverageInstalled;

// The link is noted before the failure check, and on failure the out pointer stays untouched. On
// success the caller receives its own reference, so the fixture's reference is not used up.
HRESULT MakeFactory(_IKxServerLinkServices* link, _IKxFilteredListSource** factory) {
  g_coverageInstalled.linkSeen = link;
  if (FAILED(g_coverageInstalled.makeResult)) return g_coverageInstalled.makeResult;
  *factory = g_coverageInstalled.factory;
  g_coverageInstalled.factory->AddRef();
  return S_OK;
}

// Wires the fakes into one chain: the installed maker hands out the list source, the link hands
// out the transport, and the transport records the request and gives the answer from which the
// list source makes the list.
class RequirementCoverageTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The global outlives each test, so a makeResult set by an earlier test or table row would
    // otherwise still be in force.
    g_coverageInstalled = CoverageInstalled{};
    factory = fakes::MakeFake<fakes::ListSource>();
    // The record text is produced by CFRec itself, so it has the form the code under test has to
    // read back.
    CFRec filterRecord;
    filterRecord.AddItem(u"FILTER", u"TS_STATUS = Ready");
    CBstr filterText = filterRecord.GetRecordString();
    factory->filterRecord.assign(filterText.GetString(), filterText.GetLength());
    list = fakes::MakeFake<fakes::List>();
    factory->listValue = fakes::DispatchValue(list);
    g_coverageInstalled.factory = factory;
    seams_.Install(&Global::SetCoverageFactoryMaker, &MakeFactory);
    link = fakes::MakeFake<fakes::ServicesLink>();
    api = fakes::MakeFake<fakes::RemApi>();
    // RemApi inherits IUnknown through more than one interface, so the cast has to name the one to
    // convert from.
    link->transport = static_cast<IKxServerApi*>(api.get());
  }

  // The attributes of the request the transport was sent.
  std::map<std::u16string, std::u16string> Sent() {
    // Reads back the last request only, and gives an empty map when nothing was sent. A map makes
    // the comparison independent of the order of the items.
    std::map<std::u16string, std::u16string> items;
    if (api->requests.empty()) return items;
    CFRec record(api->requests.back().c_str());
    EXPECT_EQ(record.ReadRecord(), 1);
    for (int i = 0; i < record.GetNumberOfAttributes(); ++i) items[record.GetAttributeName(i)] = record.GetValuePos(i);
    return items;
  }

  CComPtr<fakes::ListSource> factory;
  CComPtr<fakes::List> list;
  CComPtr<fakes::ServicesLink> link;
  CComPtr<fakes::RemApi> api;  // the link's transport
  // Declared last and therefore destroyed first, while the fakes above still exist.
  kxtest::SeamGuards seams_;
};

// Follows one successful call through each stage: the filter given to the factory, the function
// name, the items sent, and the answer and filter passed back for the list. In the third row
// recursive is 1 and directLinkage is 2; neither equals VARIANT_TRUE, which is -1, so both are
// sent as N.
TEST_F(RequirementCoverageTest, TheRequestAndTheList) {
  struct Case {
    LONG id;
    VARIANT_BOOL recursive, others, directLinkage;
    const char16_t* id_text;
    const char16_t* flags[3];
  } cases[] = {
      {42, VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE, u"42", {u"Y", u"N", u"N"}},
      {7, VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE, u"7", {u"N", u"Y", u"Y"}},
      {0, 1, VARIANT_TRUE, 2, u"0", {u"N", u"Y", u"N"}},  // only VARIANT_TRUE counts as true
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Fresh fakes for each row: the recorded lists are compared with lists of exactly one element
    // and would otherwise grow from row to row.
    SetUp();
    api->answer = u"{\r\nTESTS:3\r\n}\r\n";
    IList* result = nullptr;
    ASSERT_EQ(Global::GetRepresentativeRequirementCoverage(link, u"TS_STATUS = Ready", c.id, c.recursive, c.others,
                                                           c.directLinkage, &result),
              S_OK);
    EXPECT_EQ(result, static_cast<IList*>(list.get()));
    // The returned list carries a reference that belongs to the caller.
    result->Release();
    EXPECT_EQ(g_coverageInstalled.linkSeen, static_cast<_IKxServerLinkServices*>(link.get()));
    EXPECT_EQ(factory->filtersSeen, std::vector<std::u16string>{u"TS_STATUS = Ready"});
    EXPECT_EQ(api->functions, std::vector<std::u16string>{u"GetRepresentativeRequirementCoverage"});
    std::map<std::u16string, std::u16string> expected = {{u"FILTER", u"TS_STATUS = Ready"},
                                                         {u"ID", c.id_text},
                                                         {u"RECURSIVE", c.flags[0]},
                                                         {u"OTHERS", c.flags[1]},
                                                         {u"DIRECT_LINKAGE", c.flags[2]}};
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(factory->answerSeen, u"{\r\nTESTS:3\r\n}\r\n");
    EXPECT_EQ(factory->listFilterSeen, u"TS_STATUS = Ready");
  }
}

// The whole map is compared, so an extra item such as FILTER would fail the test as surely as a
// missing one.
TEST_F(RequirementCoverageTest, AllRequirementsAskForIdMinusOne) {
  factory->filterRecord = u"";  // a filter that adds nothing
  IList* result = nullptr;
  ASSERT_EQ(Global::GetRepresentativeRequirementCoverageAll(link, u"", VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE,
                                                              &result),
            S_OK);
  result->Release();
  std::map<std::u16string, std::u16string> expected = {
      {u"ID", u"-1"}, {u"RECURSIVE", u"Y"}, {u"OTHERS", u"Y"}, {u"DIRECT_LINKAGE", u"N"}};
  EXPECT_EQ(Sent(), expected);
}

TEST_F(RequirementCoverageTest, AFailingServerCallKeepsItsCodeAndText) {
  api->result = KX_HR(0x80040481u);
  api->failureText = u"Requirement not found";
  // A bad pointer to start with: the later null check can pass only if the call clears the out
  // parameter itself, even on failure.
  IList* result = reinterpret_cast<IList*>(0x1);
  EXPECT_EQ(Global::GetRepresentativeRequirementCoverage(link, u"", 5, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                                         &result),
            KX_HR(0x80040481u));
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(TakeErrorDescription(), u"Requirement not found");
  EXPECT_TRUE(factory->answerSeen.empty());  // no list is built from a failed call
}

// Each row breaks one stage and leaves the rest working. The last three rows let ListFromAnswer
// succeed but give it an unusable value: empty and null dispatch values both end in E_POINTER,
// while an object without IList ends in E_NOINTERFACE.
TEST_F(RequirementCoverageTest, FailuresOfTheFactoryAndTheLinkAreReturnedAsTheyAre) {
  struct Case {
    const char* what;
    // The fixture is passed in as an argument because a lambda without captures is needed to
    // convert to a plain function pointer.
    void (*arrange)(RequirementCoverageTest&);
    HRESULT expected;
  } cases[] = {
      {"factory", [](RequirementCoverageTest&) { g_coverageInstalled.makeResult = E_OUTOFMEMORY; }, E_OUTOFMEMORY},
      {"filter", [](RequirementCoverageTest& t) { t.factory->filterResult = KX_HR(0x80040100u); }, KX_HR(0x80040100u)},
      {"transport", [](RequirementCoverageTest& t) { t.link->transportResult = E_ACCESSDENIED; }, E_ACCESSDENIED},
      {"list", [](RequirementCoverageTest& t) { t.factory->listResult = E_FAIL; }, E_FAIL},
      // No list object in the answer's place.
      {"no list", [](RequirementCoverageTest& t) { t.factory->listValue = _variant_t(); }, E_POINTER},
      {"null list", [](RequirementCoverageTest& t) { t.factory->listValue = fakes::DispatchValue(nullptr); }, E_POINTER},
      {"not a list", [](RequirementCoverageTest& t) {
         // The VARIANT holds the only reference.
         t.factory->listValue = fakes::DispatchValue(static_cast<IKxFilter2*>(fakes::MakeFake<fakes::Filter>().get()));
       }, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Must come after SetUp, which replaces the fakes and resets the global that the row changes.
    c.arrange(*this);
    // Counted after arrange, which may itself create or drop a fake. An equal count after the call
    // shows that no failure path leaks an object or releases one too often.
    int alive = fakes::Fake::alive.load();
    IList* result = reinterpret_cast<IList*>(0x1);
    EXPECT_EQ(Global::GetRepresentativeRequirementCoverage(link, u"", 1, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                                           &result),
              c.expected);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(fakes::Fake::alive.load(), alive);
    TakeErrorDescription();
  }
}

// The quote opened before x is never closed, so the record cannot be read. The empty function list
// shows that the record is parsed before the transport is called.
TEST_F(RequirementCoverageTest, AMalformedFilterRecordIsNotSent) {
  factory->filterRecord = u"{\r\nFILTER \"x\r\n}";
  IList* result = nullptr;
  EXPECT_EQ(Global::GetRepresentativeRequirementCoverage(link, u"", 1, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                                         &result),
            E_UNEXPECTED);
  EXPECT_EQ(TakeErrorDescription(), u"The filter's request record cannot be read.");
  EXPECT_TRUE(api->functions.empty());
}

// The link hands out this object without complaint; the failure comes only when it is asked for
// the project API's interface.
TEST_F(RequirementCoverageTest, ATransportWithoutTheProjectInterface) {
  link->transport = static_cast<IProjectProperties*>(fakes::MakeFake<fakes::Plain>().get());
  IList* result = nullptr;
  EXPECT_EQ(Global::GetRepresentativeRequirementCoverage(link, u"", 1, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                                         &result),
            E_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
}

TEST_F(RequirementCoverageTest, WithoutAnInstalledFactoryOrArguments) {
  Global::SetCoverageFactoryMaker(nullptr);
  IList* result = nullptr;
  EXPECT_EQ(Global::GetRepresentativeRequirementCoverage(link, u"", 1, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                                         &result),
            E_NOTIMPL);
  EXPECT_EQ(TakeErrorDescription(), u"Test factories are not available.");
  // No maker is installed at this point, yet the answer is E_POINTER and not E_NOTIMPL: null
  // arguments are refused before the maker is looked at.
  EXPECT_EQ(Global::GetRepresentativeRequirementCoverageAll(link, u"", VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                                              nullptr),
            E_POINTER);
  EXPECT_EQ(Global::GetRepresentativeRequirementCoverageAll(nullptr, u"", VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                                              &result),
            E_POINTER);
  // The setter returns the maker it replaces: null first, then MakeFactory. The pair also leaves
  // no maker installed.
  EXPECT_EQ(Global::SetCoverageFactoryMaker(&MakeFactory), nullptr);
  EXPECT_EQ(Global::SetCoverageFactoryMaker(nullptr), &MakeFactory);
}

}  // namespace
