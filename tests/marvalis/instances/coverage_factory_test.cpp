// The coverage factories: AddItem (no server call, only Null makes an entity, the add permission
// first), the list fetch ("GetCoverage") with the class's request and the owner's baseline, the
// removal ("RemoveReqCover") with the coverage counts told to the cached requirements and tests,
// and the requirement coverage factory of the factory service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/extension_provider_maker.h"
#include "framework/factory_service.h"
#include "instances/factory_service_makers.h"
#include "metadata/extension_service_provider.h"
#include "runtime/constants/module_values.h"
#include "runtime/ids/baselined_id.h"
#include "step_coverage_fixture.h"
#include "support/link_answers.h"
#include "support/marvalis/permissions_doubles.h"

namespace kindtest {
namespace {

using kxtest::FieldItems;

// Drives the coverage factories of requirements and tests through adding, fetching and removing,
// with the server's answers supplied by the tests. Adding is judged by result codes, recorded
// events and the absence of server calls; fetching by the fields of the request sent. For
// removals, subscribers stand in for cached entities and write to one shared log, so both the
// receivers of a count and their order can be compared. The last test reaches the same factory
// through the factory service.
constexpr HRESULT kInvalidObject = static_cast<HRESULT>(0x80040503u);  // 1283
constexpr HRESULT kNoAdd = static_cast<HRESULT>(0x8004058Du);          // 1421
constexpr HRESULT kRefusedByEvent = static_cast<HRESULT>(0x80040708u);  // 1800

// A default _variant_t is VT_EMPTY, which AddItem refuses with E_INVALIDARG, so Null has to be set
// explicitly.
_variant_t NullData() {
  _variant_t none;
  none.vt = VT_NULL;
  return none;
}

class CoverageFactoryTest : public StepCoverageTest {
 protected:
  void TearDown() override {
    // The project knows the subscribers by plain pointer. They are unsubscribed before being
    // destroyed, and before the base TearDown, while the project is still at hand.
    for (auto& [key, subscriber] : subscribed_) project_->Unsubscribe(key, subscriber.get());
    subscribed_.clear();
    StepCoverageTest::TearDown();
  }
  std::u16string Key(const WCHAR* table, LONG id) { return KeyOf(table, id); }
  CReqCoverageFactory& OfRequirement(LONG id) { return ForOwner<CReqCoverageFactory>(7, Key(u"REQ", id)); }
  CCoverageFactory& OfTest(LONG id) { return ForOwner<CCoverageFactory>(10, Key(u"TEST", id)); }
  size_t ServerCalls() { return Server().CallCount("GetCoverage") + Server().CallCount("RemoveReqCover"); }

  // A cached entity of the type code and key, writing what it is told to log_.
  CountSubscriber& Cached(LONG code, const std::u16string& key, const char16_t* name) {
    // Each subscriber is held by unique_ptr, so its address, known to the project and returned to
    // the caller, stays the same when the vector grows.
    subscribed_.emplace_back(CEntityKey(code, CBstr(key.c_str())), std::make_unique<CountSubscriber>(log_, name));
    EXPECT_EQ(project_->Subscribe(subscribed_.back().first, subscribed_.back().second.get(), CEntityKey()), S_OK);
    return *subscribed_.back().second;
  }

  // Shared by the subscribers of a test, so that it shows the order between them. An entry reads
  // like "req9 11 2": the name, the number 11 and the count told.
  std::vector<std::u16string> log_;
  std::vector<std::pair<CEntityKey, std::unique_ptr<CountSubscriber>>> subscribed_;
};

// The refused values come first, and the event list is still empty after them, so refusal happens
// before OnAddingItem. Null then makes an entity that is given the owner's key, and a handler
// answering VARIANT_FALSE turns the same call into a refusal.
TEST_F(CoverageFactoryTest, OnlyNullMakesAnEntityAndNothingIsSent) {
  CComPtr<IBaseFactory> coverage = AsFactory(OfTest(8));
  _variant_t text(u"x");
  _variant_t reference;
  // A reference is judged by what it points at: a referenced text fails like a text, a referenced
  // empty value like an empty one. The targets are locals and must outlive the case table.
  reference.vt = VT_BYREF | VT_VARIANT;
  reference.pvarVal = &text;
  _variant_t empty;
  _variant_t refToEmpty;
  refToEmpty.vt = VT_BYREF | VT_VARIANT;
  refToEmpty.pvarVal = &empty;
  const struct {
    const char* name;
    _variant_t data;
    HRESULT expected;
  } cases[] = {
      {"a number", _variant_t(5), kInvalidObject},
      {"a text", _variant_t(u"x"), kInvalidObject},
      {"a reference to a text", reference, kInvalidObject},
      {"empty", _variant_t(), E_INVALIDARG},
      {"a reference to an empty value", refToEmpty, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a value that is not null, so the check for null below shows that a refused call
    // clears the out pointer.
    IDispatch* item = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(coverage->AddItem(c.data, &item), c.expected);
    if (c.expected == kInvalidObject) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid object has been passed.");
    }
    EXPECT_EQ(item, nullptr);
  }
  EXPECT_TRUE(events_.events.empty());
  EXPECT_EQ(coverage->AddItem(NullData(), nullptr), E_POINTER);

  CComPtr<IDispatch> item;
  ASSERT_EQ(coverage->AddItem(NullData(), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ItemDataDouble* data = ItemData(item);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->givenType, VT_BSTR);
  EXPECT_EQ(data->given, Key(u"TEST", 8)) << "the owner key";
  EXPECT_EQ(events_.events, std::vector<std::u16string>{u"OnAddingItem REQ_COVER object"});
  EXPECT_TRUE(events_.added.empty()) << "no OnAddItem";

  events_.onAdding = [](const VARIANT&) { return VARIANT_FALSE; };
  IDispatch* refused = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(coverage->AddItem(NullData(), &refused), kRefusedByEvent);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(ServerCalls(), 0u);
}

// Fixes the order of the checks. With the permission missing, a null out pointer and a wrong item
// type both answer kNoAdd, although each has its own error code when adding is allowed. The event
// is not raised either.
TEST_F(CoverageFactoryTest, AUserWhoMayNotAddIsRefusedBeforeTheOutPointerIsLookedAt) {
  permtest::Rows tables = permtest::FixtureTables();
  tables.rows.push_back({u"REQ_COVER", u"Coverage", u"4", u"4", u"4", u"", u"", u"", u""});
  UsePermissionsSection(permtest::PermissionsRecord(permtest::FixtureFields(), tables));
  CComPtr<IBaseFactory> coverage = AsFactory(OfRequirement(5));
  EXPECT_EQ(coverage->AddItem(NullData(), nullptr), kNoAdd) << "not E_POINTER";
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"You do not have the required permissions to execute this action.");
  IDispatch* item = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(coverage->AddItem(NullData(), &item), kNoAdd);
  EXPECT_EQ(coverage->AddItem(_variant_t(5), &item), kNoAdd) << "before the item data too";
  EXPECT_TRUE(events_.events.empty());
}

// The owner key is sent whole as OWNER_ITEM. When it carries a baseline, here 17, the number is
// also sent as a separate BASELINE_ID behind it; a plain key ends the request with OWNER_ITEM.
TEST_F(CoverageFactoryTest, TheFetchSendsTheClassesRequestAndTheOwnersBaseline) {
  CKxUserSession* session = ServerLink().UserSession();
  const std::u16string baselined =
      CBaselinedID(session->DomainName(), session->ProjectName(), 6, CBstr(u"REQ"), 17).ToString().GetString();
  Global::ModuleValues& values = Global::GetModuleValues();
  // The module values are global to the process, so the range is saved here and put back after the
  // loop to keep later tests unaffected.
  const LONG savedRange = values.fetchRange;
  // Set to a number other than the 30 expected as LIMIT, so that a request using the general range
  // would be noticed.
  values.fetchRange = 50;
  const struct {
    const char* name;
    std::u16string owner;
    FieldItems tail;
  } cases[] = {
      {"a baselined requirement", baselined, {{"OWNER_ITEM", KxToUtf8(baselined)}, {"BASELINE_ID", "17"}}},
      {"a plain key", Key(u"REQ", 6), {{"OWNER_ITEM", KxToUtf8(Key(u"REQ", 6))}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldItems request = FetchRequest(ForOwner<CReqCoverageFactory>(7, c.owner).GetUnknown(), "GetCoverage");
    // Compares as many of the last fields as the case lists: two with a baseline, one without.
    EXPECT_EQ(Tail(request, c.tail.size()), c.tail);
    EXPECT_EQ(ValueOf(request, "LIMIT"), "30") << "the coverage's registered range";
  }
  values.fetchRange = savedRange;
}

// With the builder removed, the tests' coverage factory fails with E_NOTIMPL and a description
// naming its table, before anything reaches the server. The requirements' coverage factory does
// not depend on that builder and still sends its request.
TEST_F(CoverageFactoryTest, WithoutTheClassesRequestNothingIsFetched) {
  Global::SetCoverageRequestBuilder(nullptr);
  CComPtr<IBaseFactory> coverage = AsFactory(OfTest(8));
  CComPtr<IList> list;
  EXPECT_EQ(coverage->NewList(CComBSTR(u"[force_refresh]"), &list), E_NOTIMPL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The coverage request of the REQ_COVER factory is not available.");
  EXPECT_EQ(ServerCalls(), 0u);
  // The requirements' class has its own.
  EXPECT_EQ(ValueOf(FetchRequest(OfRequirement(5).GetUnknown(), "GetCoverage"), "OWNER_ITEM"),
            KxToUtf8(Key(u"REQ", 5)));
}

// Three records: a count of 4 without an id, meant for the owner; 2 for requirement 9; and 1 for
// test 3, under a count field of its own.
std::string RemovalReply() {
  return kxtest::WriteFieldRecord({{"COVER_COUNT", "4"}}) +
         kxtest::WriteFieldRecord({{"REQID", "9"}, {"COVER_COUNT", "2"}}) +
         kxtest::WriteFieldRecord({{"TESTID", "3"}, {"TEST_COVER_COUNT", "1"}});
}

// The owner's record comes first in the reply, yet the owner is told last, after requirement 9 and
// test 3 in the order of their records.
TEST_F(CoverageFactoryTest, ARemovalTellsTheCountsToTheCachedEntitiesAndThenToTheOwner) {
  Cached(7, Key(u"REQ", 9), u"req9");
  Cached(10, Key(u"TEST", 3), u"test3");
  Cached(7, Key(u"REQ", 5), u"owner");
  Cached(7, Key(u"REQ", 3), u"req3");  // a test's number does not reach the requirement of it
  CComPtr<IBaseFactory> coverage = AsFactory(OfRequirement(5));
  CComPtr<IDispatch> cached;
  ASSERT_EQ(coverage->get_Item(_variant_t(21), &cached), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // Taken after the first get_Item, so the increase checked at the end counts only the entity made
  // after the removal.
  const int made = g_itemsMade.load();

  Server().Enqueue("RemoveReqCover", kxtest::TextAnswer(RemovalReply()));
  ASSERT_EQ(coverage->RemoveItem(_variant_t(21)), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Requests("RemoveReqCover"), (std::vector<FieldItems>{{{"IDS", "21"}}}));
  EXPECT_EQ(log_, (std::vector<std::u16string>{u"req9 11 2", u"test3 11 1", u"owner 11 4"}));

  // The removed entity left the object cache: its id makes a new one.
  cached = nullptr;
  CComPtr<IDispatch> again;
  ASSERT_EQ(coverage->get_Item(_variant_t(21), &again), S_OK);
  EXPECT_EQ(g_itemsMade.load(), made + 1);
}

// The count without an id is for an owning requirement, and this owner is a test. The other counts
// are still told, the call ends with S_FALSE, and the ids asked for come back as deleted.
TEST_F(CoverageFactoryTest, ATestsCoverageFindsNoOwnerRequirementAndEndsWithSFalse) {
  Cached(7, Key(u"REQ", 9), u"req9");
  CCoverageFactory& factory = OfTest(3);
  Server().Enqueue("RemoveReqCover", kxtest::TextAnswer(RemovalReply()));
  CBstr deleted;
  CBstr record;
  EXPECT_EQ(factory.DeleteItems(CBstr(u"21,22"), deleted, record), S_FALSE);
  EXPECT_EQ(std::u16string(deleted.GetString()), u"21,22");
  EXPECT_EQ(log_, std::vector<std::u16string>{u"req9 11 2"});
}

// The first subscriber's answer is negative when read as a signed LONG, so it counts as a failure.
// Test 3 and the owner are then not told, and DeleteItems returns that same value, although the
// server has already answered the removal.
TEST_F(CoverageFactoryTest, ANegativeAnswerEndsTheNotificationsWithIt) {
  Cached(7, Key(u"REQ", 9), u"req9").answer = static_cast<LONG>(0x80040006u);
  Cached(10, Key(u"TEST", 3), u"test3");
  Cached(7, Key(u"REQ", 5), u"owner");
  CReqCoverageFactory& factory = OfRequirement(5);
  Server().Enqueue("RemoveReqCover", kxtest::TextAnswer(RemovalReply()));
  CBstr deleted;
  CBstr record;
  EXPECT_EQ(factory.DeleteItems(CBstr(u"21"), deleted, record), static_cast<HRESULT>(0x80040006u));
  EXPECT_EQ(log_, std::vector<std::u16string>{u"req9 11 2"});
}

TEST_F(CoverageFactoryTest, TheFactoryServicesRequirementCoverageFactoryCarriesTheseBodies) {
  // The three makers supply the links of the chain followed below: the provider got from the
  // server link, the factory service got from the provider, and the coverage factory the service
  // creates.
  seams_.Install(&Global::SetExtensionServiceProviderMaker, &Global::MakeMetadataExtensionServiceProvider);
  seams_.Install(&Global::SetFactoryServiceMaker, &Global::CreateFactoryService);
  seams_.Install(&Global::SetReqCoverageFactoryMaker, &Global::MakeReqCoverageFactory);
  CComPtr<IUnknown> provider;
  ASSERT_EQ(ServerLink().GetExtensionServiceProvider(&provider), S_OK);
  CComPtr<IExtensionServiceProvider> services;
  ASSERT_EQ(provider->QueryInterface(KxIidOf<IExtensionServiceProvider>(), reinterpret_cast<void**>(&services)), S_OK);
  CComPtr<IFactoryService> service;
  ASSERT_EQ(services->get_FactoryService(&service), S_OK);
  CComPtr<IFactoryService1> latest;
  ASSERT_EQ(service->QueryInterface(KxIidOf<IFactoryService1>(), reinterpret_cast<void**>(&latest)), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(latest->CreateReqCoverageFactory(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBaseFactory> coverage;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&coverage)), S_OK);
  IDispatch* item = reinterpret_cast<IDispatch*>(1);
  // A number refused with kInvalidObject is the answer the directly bound factories give, which
  // shows that the service hands out a factory with the same AddItem.
  EXPECT_EQ(coverage->AddItem(_variant_t(5), &item), kInvalidObject);
  EXPECT_EQ(item, nullptr);
}

}  // namespace
}  // namespace kindtest
