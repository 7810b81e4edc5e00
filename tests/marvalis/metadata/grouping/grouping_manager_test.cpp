// The grouping manager's fetch over a factory double that records calls: what it asks and when,
// the lists it keeps and releases, the filter it sends, and the cache clean-up of its release.
#include "grouping_fixture.h"
#include "runtime/records/cfrec.h"
#include "support/error_text.h"
#include "support/marvalis/attached_filter_double.h"

namespace groupingtest {
namespace {

// Drives a real grouping manager and checks which calls reach the factory double, in what order
// and with what text. ValueOf picks one value out of a request's first record. GroupingFetchTest
// adds a filter, three item ids and a group list. ScriptedCache attaches the filter, sets two
// columns and stores that list under the key the manager will ask for, so its key must match the
// filter text and columns set there. Several tests clear the recorded calls first, to count those
// of one step.
std::u16string ValueOf(const std::u16string& record, const char16_t* name) {
  CFRec reader(record.c_str());
  if (reader.ReadRecord() != 1) return u"<unreadable>";
  return reader.GetValue(name);
}

class GroupingFetchTest : public GroupingTest {
 protected:
  void SetUp() override {
    // The base makes the factory that the last line here fills, so it has to run first.
    GroupingTest::SetUp();
    filter_ = kxtest::MakeFake<kxtest::AttachedFilterDouble>();
    filter_->text = u"[Filter]{\r\nBG_STATUS:Open\r\n}";
    // The list stays empty; the tests recognise it by its address.
    ASSERT_EQ(Global::CreatePlainList(&groups_), S_OK);
    factory_->items = {7, 8, 9};
  }
  CComPtr<IList> GroupList(HRESULT expected = S_OK) {
    CComPtr<IList> groups;
    EXPECT_EQ(manager_->GroupList(&groups), expected);
    return groups;
  }
  std::vector<std::u16string> Calls() {
    std::vector<std::u16string> calls;
    for (const auto& call : factory_->calls) calls.push_back(call.what + u" " + call.text);
    return calls;
  }
  IUnknown* ManagerIdentity() {
    CComPtr<IUnknown> identity;
    manager_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    // The reference is dropped on return. The address stays good for comparing because manager_
    // keeps the object alive.
    return identity.p;
  }

  CComPtr<kxtest::AttachedFilterDouble> filter_;
  CComPtr<IList> groups_;
};

// The double's cache answers the group list under the key the manager asks after its fetch.
class ScriptedCache : public GroupingFetchTest {
 protected:
  void SetUp() override {
    GroupingFetchTest::SetUp();
    manager_->put_Filter(filter_->AsDispatch());
    // The columns are set in the reverse of their order numbers, so a request sorted by order
    // differs from one in the sequence of the calls.
    manager_->put_Group(CComBSTR(u"BG_STATUS"), 2);
    manager_->put_Group(CComBSTR(u"BG_PRIORITY"), 1);
    // Built from the same filter text and columns as the manager has. If either changes without
    // the other, the double finds no entry and answers a null list.
    request_ = Global::BuildGroupingRequest(CBstr(filter_->text.c_str()),
                                            {{CBstr(u"BG_STATUS"), 2}, {CBstr(u"BG_PRIORITY"), 1}})
                   .GetString();
    factory_->cached[u"GROUPING" + request_] = groups_;
  }
  std::u16string request_;
};

TEST_F(GroupingFetchTest, WithoutColumnsGroupListAnswersNullAndCallsNothing) {
  // Without columns there is nothing to group by, so the answer is S_OK with no list and no fetch
  // is made.
  CComPtr<IList> groups = GroupList();
  EXPECT_EQ(groups, nullptr);
  EXPECT_TRUE(factory_->calls.empty());
  EXPECT_EQ(manager_->GroupList(nullptr), E_POINTER);
}

TEST_F(GroupingFetchTest, OnlyAFilterObjectAttaches) {
  CComPtr<kxtest::FakeOuter> other = kxtest::MakeFake<kxtest::FakeOuter>();
  EXPECT_EQ(manager_->put_Filter(other), E_INVALIDARG);
  EXPECT_EQ(manager_->put_Filter(nullptr), E_INVALIDARG);
  CComPtr<IDispatch> attached;
  // The refused objects left nothing attached, and having no filter is not an error.
  EXPECT_EQ(manager_->get_Filter(&attached), S_OK);
  EXPECT_EQ(attached, nullptr);
  ASSERT_EQ(manager_->put_Filter(filter_->AsDispatch()), S_OK);
  EXPECT_EQ(manager_->get_Filter(&attached), S_OK);
  // The two pointers are of different interfaces, so they are compared through IUnknown.
  CComPtr<IUnknown> a, b;
  attached->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  filter_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a.p, b.p);
}

TEST_F(ScriptedCache, GroupListSendsTheGroupingRequestOnceThenAsksTheCache) {
  CComPtr<IList> groups = GroupList();
  EXPECT_EQ(groups.p, groups_.p);
  ASSERT_EQ(factory_->calls.size(), 2u);
  EXPECT_EQ(factory_->calls[0].what, u"list");
  EXPECT_EQ(factory_->calls[0].grouping, ManagerIdentity());
  const std::u16string& sent = factory_->calls[0].text;
  // The request is the eight letters GROUPING followed by a record, so the record is read from
  // offset 8 on.
  ASSERT_EQ(sent.substr(0, 8), u"GROUPING");
  EXPECT_EQ(ValueOf(sent.substr(8), u"FILTER"), filter_->text);
  // The GROUPING value is itself a series of records, one for each column.
  CFRec levels(ValueOf(sent.substr(8), u"GROUPING").c_str());
  // BG_PRIORITY comes first because its order is 1, although it was set second.
  const char16_t* expected[][2] = {{u"BG_PRIORITY", u"1"}, {u"BG_STATUS", u"2"}};
  for (const auto& level : expected) {
    ASSERT_EQ(levels.ReadRecord(), 1);
    EXPECT_EQ(std::u16string(levels.GetValue(u"FIELD")), level[0]);
    EXPECT_EQ(std::u16string(levels.GetValue(u"ORDER")), level[1]);
    EXPECT_EQ(std::u16string(levels.GetValue(u"DIRECTION")), u"0");
  }
  // Zero means no further record, so exactly two columns were sent.
  EXPECT_EQ(levels.ReadRecord(), 0);
  // The key puts GROUPING before a request that already begins with it, so the word stands there
  // twice.
  EXPECT_EQ(Calls()[1], u"cached GROUPING" + sent);

  // Kept: a second GroupList and the item list ask nothing.
  EXPECT_EQ(GroupList().p, groups_.p);
  CComPtr<IList> items;
  ASSERT_EQ(manager_->ItemList(&items), S_OK);
  LONG count = 0;
  EXPECT_EQ(items->get_Count(&count), S_OK);
  // The three items came with the same fetch as the groups, so asking for them adds no call.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(factory_->calls.size(), 2u);
}

TEST_F(ScriptedCache, RefreshSendsTheMarkerAndAsksTheCacheWithoutIt) {
  ASSERT_EQ(manager_->Refresh(), S_OK);
  // The marker goes with the fetch alone. The cached list is kept under the plain request, and a
  // key with the marker would miss it.
  EXPECT_EQ(Calls(), (std::vector<std::u16string>{u"list [force_refresh]" + request_, u"cached GROUPING" + request_}));
  // Refresh has already fetched both lists, so this hands back what is kept.
  EXPECT_EQ(GroupList().p, groups_.p);
  EXPECT_EQ(factory_->calls.size(), 2u);
}

TEST_F(ScriptedCache, ChangesReleaseTheListsTheyInvalidate) {
  const struct {
    const char* what;
    std::function<HRESULT(IGroupingManager*)> change;
    bool refetches;
  } cases[] = {
      // A new grouping text: the groups of the old columns are not handed back.
      {"Text", [](IGroupingManager* m) {
         CComBSTR text;
         m->get_Text(&text);
         return m->put_Text(text);
       }, true},
      {"Group", [](IGroupingManager* m) { return m->put_Group(CComBSTR(u"BG_STATUS"), 2); }, true},
      {"Filter", [this](IGroupingManager* m) { return m->put_Filter(filter_->AsDispatch()); }, true},
      // Edits to the attached filter itself do not.
      {"the filter's own text", [this](IGroupingManager*) {
         filter_->text = u"[Filter]{\r\nBG_STATUS:Open\r\n}";
         return S_OK;
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Makes sure the lists are kept before the change, whatever the case before it did.
    ASSERT_NE(GroupList(), nullptr);
    factory_->calls.clear();
    ASSERT_EQ(c.change(manager_), S_OK);
    EXPECT_EQ(GroupList().p, groups_.p);
    // A new fetch costs two calls, one for the list and one to the cache; lists still kept cost
    // none.
    EXPECT_EQ(factory_->calls.size(), c.refetches ? 2u : 0u);
  }
}

TEST_F(ScriptedCache, ClearReleasesBothListsAndKeepsTheFilter) {
  ASSERT_NE(GroupList(), nullptr);
  // Clear drops the columns as well as the lists, and the attached filter stays.
  ASSERT_EQ(manager_->Clear(), S_OK);
  CComPtr<IDispatch> attached;
  EXPECT_EQ(manager_->get_Filter(&attached), S_OK);
  EXPECT_NE(attached, nullptr);
  factory_->calls.clear();
  CComPtr<IList> items;
  ASSERT_EQ(manager_->ItemList(&items), S_OK);
  // Without columns the item list is fetched alone; the cache is not asked for groups.
  ASSERT_EQ(factory_->calls.size(), 1u);
  EXPECT_EQ(factory_->calls[0].what, u"list");
  EXPECT_EQ(ValueOf(factory_->calls[0].text.substr(8), u"GROUPING"), u"");
}

TEST_F(ScriptedCache, FailuresOfTheFetchAndOfTheFilterTextAreAnswered) {
  factory_->listResult = static_cast<HRESULT>(0x80040456u);
  // The factory's failure code comes back unchanged, with no list.
  EXPECT_EQ(GroupList(static_cast<HRESULT>(0x80040456u)), nullptr);
  factory_->listResult = S_OK;
  // The filter's text is read before the factory is called, so this failure comes back with no
  // call recorded. It also shows that the failed fetch above left no list to hand back.
  filter_->textResult = E_ACCESSDENIED;
  factory_->calls.clear();
  EXPECT_EQ(GroupList(E_ACCESSDENIED), nullptr);
  EXPECT_TRUE(factory_->calls.empty());
}

TEST_F(ScriptedCache, ReleasingAManagerThatFetchedDropsItsCachedListsItemsFirst) {
  ASSERT_NE(GroupList(), nullptr);
  factory_->calls.clear();
  factory_->removeResult = E_FAIL;  // ignored
  // This is the last reference, so the manager is destroyed here and cleans up during the call.
  // The item list goes under the request itself and the group list under the same text with
  // GROUPING before it.
  manager_.Release();
  EXPECT_EQ(Calls(), (std::vector<std::u16string>{u"remove " + request_, u"remove GROUPING" + request_}));

  factory_->calls.clear();
  // A manager that made no fetch has no keys to remove.
  NewManager().Release();
  EXPECT_TRUE(factory_->calls.empty());
}

}  // namespace
}  // namespace groupingtest
