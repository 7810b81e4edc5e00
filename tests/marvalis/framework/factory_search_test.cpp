// The text search of a factory against the loopback server ("TextSearch"): the request's items
// and their order, the pattern limit, the step tables of the search options, the reply made a new
// list each time, and the members of ISearchableFactory on a stub factory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composed_factories.h"
#include "connection/login_info.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "kind_factory_fixture.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/search_in_steps.h"
#include "metadata_search_options_doubles.h"
#include "runtime/constants/module_values.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"

namespace kindtest {
namespace {

// Search options that answer their SEARCH_IN_STEPS and their Text as a test sets them.
class SearchOptionsDouble
    : public kxtest::FakeRoot,
      public KxNotImplemented<ISearchOptions, KxNotImplemented<IDispatch, ISearchOptions>> {
 public:
  // IDispatch is answered through ISearchOptions, so a query for either interface reaches the same
  // base of the double.
  BEGIN_COM_MAP(SearchOptionsDouble)
    COM_INTERFACE_ENTRY(ISearchOptions)
    COM_INTERFACE_ENTRY2(IDispatch, ISearchOptions)
  END_COM_MAP()
  HRESULT get_Property(SEARCH_OPTIONS option, VARIANT* value) override {
    // Any option but SEARCH_IN_STEPS is an error, so code that asked for the wrong one would fail
    // instead of reading a default.
    if (option != SEARCH_IN_STEPS) return E_INVALIDARG;
    // The set failure comes first: it wins over whatever inSteps holds, which lets a test pair a
    // true flag with a failing read.
    if (propertyFailure != S_OK) return propertyFailure;
    // An option never set answers S_FALSE and leaves value untouched, which is a success code, so
    // the caller has to tell it from S_OK.
    if (inSteps.vt == VT_EMPTY) return S_FALSE;
    return VariantCopy(value, &inSteps);
  }
  HRESULT get_Text(BSTR* text) override {
    // On failure the out string is not written; the search is then expected to send an empty
    // Options item.
    if (textFailure != S_OK) return textFailure;
    *text = SysAllocString(this->text.c_str());
    return S_OK;
  }

  _variant_t inSteps;  // VT_EMPTY: never set
  HRESULT propertyFailure = S_OK;
  std::u16string text = u"{SearchInSteps:Y}";
  HRESULT textFailure = S_OK;
};

// An object of another kind.
class PlainObject : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(PlainObject)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

// Fixture of the search tests: the server answers every TextSearch with reply_, Stub() makes the
// factory and fills searchable_, and LastSearch() gives back the items the server received.
class FactorySearchTest : public KindFactoryTest {
 protected:
  void SetUp() override {
    KindFactoryTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the server is used.
    if (HasFatalFailure()) return;
    // The handler reads reply_ when a call arrives, not now, so a test can set the reply at any
    // point before its search. Left empty, it stands for a search without hits.
    Server().SetCallHandler("TextSearch", [this](const kxtest::ServerCall&) { return kxtest::TextAnswer(reply_); });
  }
  void TearDown() override {
    // The factory reference is released before the base fixture takes down what the factory is
    // bound to.
    searchable_ = nullptr;
    // fetchRange belongs to the module, not to the fixture, so a changed value would otherwise
    // reach the tests that run later.
    Global::GetModuleValues().fetchRange = savedRange_;
    KindFactoryTest::TearDown();
  }

  // A stub factory of the table without owner, answering ISearchableFactory.
  kxtest::CTestStubFactory* Stub(const char16_t* table) {
    // face lives only for this call; the reference taken into searchable_ keeps the factory alive,
    // so the returned raw pointer is good until the next Stub() or TearDown.
    CComPtr<IBaseFactory> face;
    auto* made = Bound<kxtest::CTestStubFactory>(table, -1, NoOwner(), face);
    // Emptied first, because taking the address of a CComPtr that still holds an interface would
    // overwrite it without a release. This matters where a test calls Stub() in a loop.
    searchable_ = nullptr;
    if (made) { EXPECT_EQ(face->QueryInterface(KxIidOf<ISearchableFactory>(), reinterpret_cast<void**>(&searchable_)), S_OK); }
    return made;
  }
  size_t Searches() { return Server().CallCount("TextSearch"); }
  // Needs at least one search already sent: the index is the count minus 1, unsigned, and a count
  // of 0 would wrap.
  FieldItems LastSearch() { return Request("TextSearch", Searches() - 1); }
  static std::vector<std::string> Names(const FieldItems& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.first);
    return names;
  }
  // Gives the first item of the name. The marker for a missing item keeps it apart from an item
  // sent with an empty value, a difference the Options checks rely on.
  static std::string Value(const FieldItems& items, const std::string& name) {
    for (const auto& item : items)
      if (item.first == name) return item.second;
    return "<absent>";
  }
  // Reads the ID of each item late-bound, in list order. List positions run from 1 to the count;
  // an item that is no object, or whose ID is not a VT_I4, shows up as -1.
  static std::vector<LONG> IdsOf(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      _variant_t id = item.vt == VT_DISPATCH ? KxDispatchCall(item.pdispVal, u"ID", DISPATCH_PROPERTYGET) : _variant_t();
      ids.push_back(id.vt == VT_I4 ? id.lVal : -1);
    }
    return ids;
  }

  CComPtr<ISearchableFactory> searchable_;
  std::string reply_;
  // Read when the fixture object is constructed, before SetUp and the test body, so it holds the
  // value from before any change.
  const LONG savedRange_ = Global::GetModuleValues().fetchRange;
};

// The items are compared as a whole list, so a changed order or an additional item fails as well
// as a wrong value.
TEST_F(FactorySearchTest, TheRequestNamesTableTextFieldsAndLimitAndOptionsOnlyWhenGiven) {
  kxtest::CTestStubFactory* stub = Stub(u"BUG");
  ASSERT_NE(stub, nullptr);
  CBstr fields;
  // The expected field text comes from the stub itself, so the test does not depend on which
  // fields the BUG table has.
  stub->GetFieldNamesText(fields);
  CComPtr<IList> list;
  ASSERT_EQ(searchable_->Search(CComBSTR(u"crash"), nullptr, &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(Searches(), 1u);
  EXPECT_EQ(LastSearch(), (FieldItems{{"TableName", "BUG"},
                                      {"PATTERN", "crash"},
                                      {"FIELDS", KxToUtf8(kxtest::Text(fields))},
                                      {"LIMIT", "30"}}));
  // With options: their Text, empty when it fails.
  CComPtr<SearchOptionsDouble> options = kxtest::MakeFake<SearchOptionsDouble>();
  // Each search gets its own empty pointer, since the address of a filled CComPtr must not be
  // passed as an out parameter.
  CComPtr<IList> withOptions;
  ASSERT_EQ(searchable_->Search(CComBSTR(u"crash"), options, &withOptions), S_OK);
  // The options item is added after the four fixed ones and leaves their order alone.
  EXPECT_EQ(Names(LastSearch()), (std::vector<std::string>{"TableName", "PATTERN", "FIELDS", "LIMIT", "Options"}));
  EXPECT_EQ(Value(LastSearch(), "Options"), "{SearchInSteps:Y}");
  // A failing Text does not fail the search: the item is still sent, with an empty value. Were it
  // left out, Value() would give the absent marker instead.
  options->textFailure = E_FAIL;
  CComPtr<IList> emptyOptions;
  ASSERT_EQ(searchable_->Search(CComBSTR(u"crash"), options, &emptyOptions), S_OK);
  EXPECT_EQ(Value(LastSearch(), "Options"), "");
  // A null query is the empty pattern.
  CComPtr<IList> nullQuery;
  ASSERT_EQ(searchable_->Search(nullptr, nullptr, &nullQuery), S_OK);
  EXPECT_EQ(Value(LastSearch(), "PATTERN"), "");
}

// Tests both sides of the limit: 255 characters are sent unchanged, 256 are refused with an error
// description and no call.
TEST_F(FactorySearchTest, APatternOfMoreThan255CharactersIsRefusedBeforeAnythingIsSent) {
  ASSERT_NE(Stub(u"BUG"), nullptr);
  const std::u16string longest(255, u'x');
  CComPtr<IList> list;
  ASSERT_EQ(searchable_->Search(CComBSTR(longest.c_str()), nullptr, &list), S_OK);
  EXPECT_EQ(Value(LastSearch(), "PATTERN"), std::string(255, 'x'));
  const std::u16string tooLong(256, u'x');
  CComPtr<IList> refused;
  EXPECT_EQ(searchable_->Search(CComBSTR(tooLong.c_str()), nullptr, &refused), static_cast<HRESULT>(0x80040057u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Cannot search for strings longer than 255 characters");
  EXPECT_EQ(refused, nullptr);
  // The one call counted is the accepted search of 255 characters.
  EXPECT_EQ(Searches(), 1u);
  // A missing result pointer is refused before sending too, so the count stays at 1.
  EXPECT_EQ(searchable_->Search(CComBSTR(u"x"), nullptr, nullptr), E_POINTER);
  EXPECT_EQ(Searches(), 1u);
}

// Only the TableName item follows the flag; FIELDS keeps naming the fields of the factory's own
// table, even when DESSTEPS is searched for a TEST factory.
TEST_F(FactorySearchTest, SearchInStepsLooksIntoTheStepTableOfTestsAndComponents) {
  // In the last case the flag is true but reading it fails with E_FAIL: the search must go on in
  // TEST and still return S_OK, so a failed read counts as not in steps.
  const struct {
    const char* name;
    const char16_t* table;
    _variant_t inSteps;
    HRESULT propertyFailure;
    const char* searched;
  } cases[] = {
      {"tests in steps", u"TEST", _variant_t(true), S_OK, "DESSTEPS"},
      {"components in steps", u"COMPONENT", _variant_t(true), S_OK, "COMPONENT_STEP"},
      {"another table stays", u"BUG", _variant_t(true), S_OK, "BUG"},
      {"not in steps", u"TEST", _variant_t(false), S_OK, "TEST"},
      {"never set", u"TEST", _variant_t(), S_OK, "TEST"},
      {"a failing option", u"TEST", _variant_t(true), E_FAIL, "TEST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kxtest::CTestStubFactory* stub = Stub(c.table);
    ASSERT_NE(stub, nullptr);
    CComPtr<SearchOptionsDouble> options = kxtest::MakeFake<SearchOptionsDouble>();
    options->inSteps = c.inSteps;
    options->propertyFailure = c.propertyFailure;
    CComPtr<IList> list;
    ASSERT_EQ(searchable_->Search(CComBSTR(u"x"), options, &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(Value(LastSearch(), "TableName"), c.searched);
    CBstr fields;
    stub->GetFieldNamesText(fields);
    EXPECT_EQ(Value(LastSearch(), "FIELDS"), KxToUtf8(kxtest::Text(fields))) << "the factory's own fields";
  }
}

// PlainObject answers IDispatch but not ISearchOptions, so it passes as an argument and is refused
// only when its interface is asked for. Unlike the pattern limit, this refusal leaves no
// description.
TEST_F(FactorySearchTest, OptionsOfAnotherKindAreRefusedWithoutErrorInformationAndNothingSent) {
  ASSERT_NE(Stub(u"BUG"), nullptr);
  CComPtr<PlainObject> other = kxtest::MakeFake<PlainObject>();
  CComPtr<IList> list;
  EXPECT_EQ(searchable_->Search(CComBSTR(u"x"), other, &list), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"<none>");
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(Searches(), 0u);
}

// An empty reply gives an empty list, not a null one. With two records the IDs must come out as
// the server sent them, 7 before 3, without sorting.
TEST_F(FactorySearchTest, TheReplyIsANewFlatListEachTimeWithoutTotalCount) {
  ASSERT_NE(Stub(u"BUG"), nullptr);
  CComPtr<IList> none;
  ASSERT_EQ(searchable_->Search(CComBSTR(u"x"), nullptr, &none), S_OK);
  EXPECT_EQ(IdsOf(none), std::vector<LONG>{});
  // A total of the reply is not taken over: the list counts its items.
  reply_ = kxtest::WriteFieldRecord({{"ID", "7"}, {"TOTAL_RESULTS_COUNT", "120"}}) +
           kxtest::WriteFieldRecord({{"ID", "3"}});
  CComPtr<IList> first, second;
  ASSERT_EQ(searchable_->Search(CComBSTR(u"x"), nullptr, &first), S_OK);
  ASSERT_EQ(searchable_->Search(CComBSTR(u"x"), nullptr, &second), S_OK);
  // One search with the empty reply and two with the records make three; a cached result would
  // lower the count.
  EXPECT_EQ(Searches(), 3u) << "every search asks the server";
  EXPECT_NE(first.p, second.p);
  EXPECT_EQ(IdsOf(first), (std::vector<LONG>{7, 3}));
  CComPtr<ISupportTotalCount> total;
  ASSERT_EQ(first->QueryInterface(KxIidOf<ISupportTotalCount>(), reinterpret_cast<void**>(&total)), S_OK);
  LONG count = 0;
  EXPECT_EQ(total->get_TotalCount(&count), S_OK);
  // The first record claims 120, but the list holds two items, and that is the total it reports.
  EXPECT_EQ(count, 2);
}

TEST_F(FactorySearchTest, TheStubsLimitIsTheConfigurationsFetchRangeAsItStands) {
  // (TearDown restores the setting.)
  ASSERT_NE(Stub(u"BUG"), nullptr);
  // Changed after the factory was made, so a limit remembered at creation would fail the check
  // below.
  Global::GetModuleValues().fetchRange = 100;
  CComPtr<IList> list;
  ASSERT_EQ(searchable_->Search(CComBSTR(u"x"), nullptr, &list), S_OK);
  EXPECT_EQ(Value(LastSearch(), "LIMIT"), "100");
}

TEST_F(FactorySearchTest, ALostSessionGivesTheRaisedErrorAndItsDescriptionAndSendsNothing) {
  ASSERT_NE(Stub(u"BUG"), nullptr);
  CKxUserSession* session = ServerLink().UserSession();
  ASSERT_NE(session, nullptr);
  // The session loses its login only for the one search. The pointer is kept and put back before
  // the checks, so the teardown finds the session as it was.
  CLoginInfo* login = session->LoginInfo();
  session->SetLoginInfo(nullptr);
  CComPtr<IList> list;
  const HRESULT hr = searchable_->Search(CComBSTR(u"x"), nullptr, &list);
  // Taken straight after the search, before another call can replace the error information.
  const std::u16string description = kxtest::TakeErrorDescription();
  session->SetLoginInfo(login);
  EXPECT_EQ(hr, static_cast<HRESULT>(0x800403FDu));
  EXPECT_EQ(description, u"Project is not connected.");
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(Searches(), 0u);
}

TEST_F(FactorySearchTest, AFailingCallGivesTheRaisedErrorAndItsDescription) {
  ASSERT_NE(Stub(u"BUG"), nullptr);
  // Replaces the handler from SetUp, so the call does reach the server and the error comes back in
  // its answer, unlike the lost session, which is noticed before sending.
  Server().SetCallHandler("TextSearch", [](const kxtest::ServerCall&) {
    return kxtest::WireAnswer{.packets = {kxtest::ErrorAnswer(1420, "Session lost")}};
  });
  CComPtr<IList> list;
  const HRESULT hr = searchable_->Search(CComBSTR(u"x"), nullptr, &list);
  // Only failure is required here, not a certain code; the server's message has to appear
  // somewhere in the description.
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(list, nullptr);
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"Session lost"), std::u16string::npos);
}

TEST_F(FactorySearchTest, TheMembersAreReachedLateBoundAndCreateSearchOptionsMakesNewOptions) {
  ASSERT_NE(Stub(u"BUG"), nullptr);
  reply_ = kxtest::WriteFieldRecord({{"ID", "4"}});
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(searchable_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // A null IDispatch in the second argument means no options, as a null pointer does in the direct
  // call.
  _variant_t found = KxDispatchCall(dispatch, u"Search", DISPATCH_METHOD, {_variant_t(u"x"), _variant_t(static_cast<IDispatch*>(nullptr))});
  ASSERT_EQ(found.vt, VT_DISPATCH);
  CComPtr<IList> list;
  ASSERT_EQ(found.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list)), S_OK);
  EXPECT_EQ(IdsOf(list), (std::vector<LONG>{4}));
  EXPECT_EQ(searchable_->CreateSearchOptions(nullptr), E_POINTER);
  CComPtr<IDispatch> options;
  ASSERT_EQ(searchable_->CreateSearchOptions(&options), S_OK);
  CComPtr<ISearchOptions> face;
  ASSERT_EQ(options->QueryInterface(KxIidOf<ISearchOptions>(), reinterpret_cast<void**>(&face)), S_OK);
  _variant_t late = KxDispatchCall(dispatch, u"CreateSearchOptions", DISPATCH_METHOD);
  ASSERT_EQ(late.vt, VT_DISPATCH);
  // Every call makes separate options; the checks below rely on it, setting the flag on one object
  // and finding it unset on the other.
  EXPECT_NE(late.pdispVal, options.p);
  // The options made this way are the real ones: set late-bound, read by the factories' question.
  KxDispatchCall(late.pdispVal, u"Property", DISPATCH_PROPERTYPUT, {_variant_t(0L), _variant_t(true)});
  bool inSteps = false;
  EXPECT_EQ(Global::IsSearchInSteps(late.pdispVal, &inSteps), S_OK);
  EXPECT_TRUE(inSteps);
  // inSteps is still true from the check before, so the false below shows that the unset flag was
  // written and not just left alone.
  EXPECT_EQ(Global::IsSearchInSteps(options, &inSteps), S_FALSE);
  EXPECT_FALSE(inSteps);
}

// The project's searchable tables name BUG.
class SearchableTablesTest : public FactorySearchTest {
 protected:
  // BUG stands in the second record, so an answer that looked only at the first one would miss it.
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options = FactorySearchTest::Options();
    options.searchableTables = KxFromUtf8(kxtest::WriteFieldRecord({{"Table", "TEST"}}) +
                                          kxtest::WriteFieldRecord({{"Table", "BUG"}}));
    return options;
  }
};

// The same factory must change its answer once the link has another session, so the answer may not
// be kept from the first question.
TEST_F(SearchableTablesTest, IsSearchableAsksTheLinksSessionEachTimeAndSendsNothing) {
  ASSERT_NE(Stub(u"BUG"), nullptr);
  // Counted after the stub is made, so calls made by the setup do not matter.
  const size_t calls = Server().Calls().size();
  VARIANT_BOOL searchable = VARIANT_FALSE;
  ASSERT_EQ(searchable_->IsSearchable(&searchable), S_OK);
  EXPECT_EQ(searchable, VARIANT_TRUE);
  // The link connected again, to a project without searchable tables.
  const kxtest::ServerLinkOptions options = Options();
  ServerLink().Context()->SetUserSession(new CKxUserSession(
      ServerLink().LoginInfo(), u"8", CBstr(options.serverHost.c_str()), CBstr(options.domain.c_str()),
      CBstr(options.project.c_str()), u"demo_db", CBstr(options.group.c_str()), u"", false, u""));
  ASSERT_EQ(searchable_->IsSearchable(&searchable), S_OK);
  EXPECT_EQ(searchable, VARIANT_FALSE);
  EXPECT_EQ(Server().Calls().size(), calls) << "IsSearchable sends nothing";
  EXPECT_EQ(searchable_->IsSearchable(nullptr), E_POINTER);
  // A factory not bound to a link has no session to ask.
  CComPtr<IUnknown> unbound = kxtest::MakeComposed<kxtest::CTestStubFactory>();
  CComPtr<ISearchableFactory> unboundSearch;
  ASSERT_EQ(unbound->QueryInterface(KxIidOf<ISearchableFactory>(), reinterpret_cast<void**>(&unboundSearch)), S_OK);
  // Preset to true, so the false expected after the call must have been written by it. A missing
  // session is an answer of no, not an error.
  searchable = VARIANT_TRUE;
  EXPECT_EQ(unboundSearch->IsSearchable(&searchable), S_OK);
  EXPECT_EQ(searchable, VARIANT_FALSE);
}

// Covers the three outcomes apart: S_OK with true for a set flag, S_FALSE with false for one never
// set, and an error code that leaves the caller's variable alone.
TEST(SearchInSteps, AnswersTheOptionsFlagAndRefusesOtherObjects) {
  CComPtr<SearchOptionsDouble> options = kxtest::MakeFake<SearchOptionsDouble>();
  // Starts as true so that the reset to false is visible.
  bool inSteps = true;
  EXPECT_EQ(Global::IsSearchInSteps(options, &inSteps), S_FALSE) << "never set";
  EXPECT_FALSE(inSteps);
  options->inSteps = _variant_t(true);
  EXPECT_EQ(Global::IsSearchInSteps(options, &inSteps), S_OK);
  EXPECT_TRUE(inSteps);
  options->propertyFailure = E_ACCESSDENIED;
  inSteps = true;
  // The option now holds false while reading it fails, so inSteps can stay true only if nothing
  // was taken from the failed read.
  options->inSteps = _variant_t(false);
  EXPECT_EQ(Global::IsSearchInSteps(options, &inSteps), E_ACCESSDENIED);
  EXPECT_TRUE(inSteps) << "untouched on failure";
  CComPtr<PlainObject> other = kxtest::MakeFake<PlainObject>();
  // An object without ISearchOptions and a null object are told apart by their codes.
  EXPECT_EQ(Global::IsSearchInSteps(other, &inSteps), E_INVALIDARG);
  EXPECT_EQ(Global::IsSearchInSteps(nullptr, &inSteps), E_POINTER);
}

}  // namespace
}  // namespace kindtest
