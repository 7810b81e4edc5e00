// The link factories' binding to their owner, FullLinkage, the list fetch ("GetLinkValue"), the
// deletion ("DeleteLink") with the requirements' new link counts, and Owner.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bug_link_fixture.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/safearray.h"
#include "support/link_answers.h"

namespace {

using kxtest::FieldItems;
using linktest::LinkFactoryTest;

// The last `n` items of a record.
FieldItems Tail(const FieldItems& record, size_t n) {
  // A record shorter than n is returned whole. The comparison then fails and prints what was
  // there, instead of stepping before the first item.
  if (record.size() < n) return record;
  return FieldItems(record.end() - static_cast<std::ptrdiff_t>(n), record.end());
}

class LinkFactoryServicesTest : public LinkFactoryTest {
 protected:
  // The request of the list fetch that NewList("") of the factory sends.
  FieldItems FetchRequest(IUnknown* factory) {
    // The recorded requests add up over a test, so only the growth by one proves that this NewList
    // asked the server and was not served from a cached list.
    const size_t before = Requests("GetLinkValue").size();
    // An empty reply is a list without links, which is enough here because only the request is
    // examined.
    Server().Enqueue("GetLinkValue", kxtest::TextAnswer(""));
    CComPtr<IBaseFactory> entities;
    EXPECT_EQ(factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&entities)), S_OK);
    CComPtr<IList> list;
    EXPECT_EQ(entities->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> requests = Requests("GetLinkValue");
    EXPECT_EQ(requests.size(), before + 1);
    // The EXPECT above does not stop the function, so an empty record guards against back() on an
    // empty vector.
    return requests.empty() ? FieldItems() : requests.back();
  }
};

TEST_F(LinkFactoryServicesTest, TheFetchNamesOwnerAndTargetAfterTheFilterAndFullLinkageOnlyForARequirement) {
  // Each owner its own id: the lists of one owner's key are cached together.
  const struct {
    const WCHAR* ownerTable;
    LONG ownerId;
    VARIANT_BOOL fullLinkage;
    FieldItems tail;
  } cases[] = {
      {u"REQ",
       3,
       VARIANT_TRUE,
       {{"SOURCE_ID", "3"}, {"SOURCE_TYPE", "REQ"}, {"TARGET_TYPE", "BUG"}, {"FULL_LINKAGE", "Y"}}},
      {u"req",
       4,
       VARIANT_TRUE,
       {{"SOURCE_ID", "4"}, {"SOURCE_TYPE", "req"}, {"TARGET_TYPE", "BUG"}, {"FULL_LINKAGE", "Y"}}},
      {u"BUG", 5, VARIANT_TRUE, {{"SOURCE_ID", "5"}, {"SOURCE_TYPE", "BUG"}, {"TARGET_TYPE", "BUG"}}},
      {u"REQ", 6, VARIANT_FALSE, {{"SOURCE_ID", "6"}, {"SOURCE_TYPE", "REQ"}, {"TARGET_TYPE", "BUG"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.ownerTable) + (c.fullLinkage ? " full" : ""));
    CAll2BugLinkFactory& factory = Bind<CAll2BugLinkFactory>(7, _variant_t(c.ownerId), c.ownerTable);
    ASSERT_EQ(AsLinkFactory(factory)->put_FullLinkage(c.fullLinkage), S_OK);
    const FieldItems request = FetchRequest(factory.GetUnknown());
    // Nothing follows: without FULL_LINKAGE the target type is the last item.
    EXPECT_EQ(Tail(request, c.tail.size()), c.tail);
    EXPECT_GT(request.size(), c.tail.size()) << "the filter request comes first";
  }
}

// The number comes from the ID part of the key, and a suffix such as "~~BUG2BUGLINK" does not
// disturb it: "...~ID:12~~BUG2BUGLINK" gives 12. The same number must appear as SOURCE_ID, so a
// key without an id is still sent, as -1.
TEST_F(LinkFactoryServicesTest, TheOwnerIdIsTheKeysNumberAndAKeyWithoutOneSendsMinusOne) {
  const struct {
    const char* name;
    _variant_t key;
    LONG ownerId;
  } cases[] = {
      {"an entity key", _variant_t(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:12"), 12},
      {"a defect's key with the suffix", _variant_t(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:12~~BUG2BUGLINK"), 12},
      {"a number", _variant_t(31), 31},
      {"a text without an id", _variant_t(u"no id here"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This factory is bound as the other link class, so the target type in the request is OTHERS,
    // where the requirement test above gets BUG.
    CBug2OthersLinkFactory& factory = Bind<CBug2OthersLinkFactory>(2, c.key, u"BUG");
    EXPECT_EQ(factory.LinkPart().OwnerId(), c.ownerId);
    EXPECT_EQ(std::u16string(factory.LinkPart().OwnerTable().GetString()), u"BUG");
    EXPECT_EQ(
        Tail(FetchRequest(factory.GetUnknown()), 3),
        (FieldItems{{"SOURCE_ID", std::to_string(c.ownerId)}, {"SOURCE_TYPE", "BUG"}, {"TARGET_TYPE", "OTHERS"}}));
  }
}

TEST_F(LinkFactoryServicesTest, FullLinkageIsTrueOnlyForVariantTrue) {
  CAll2BugLinkFactory& factory = Bind<CAll2BugLinkFactory>(7, _variant_t(3), u"REQ");
  CComPtr<ILinkFactory> links = AsLinkFactory(factory);
  VARIANT_BOOL value = VARIANT_TRUE;
  ASSERT_EQ(links->get_FullLinkage(&value), S_OK);
  EXPECT_EQ(value, VARIANT_FALSE) << "off until put";
  // VARIANT_TRUE is -1, so 1 is not equal to it and is stored as false. True is put again before
  // the 0, so that both false results are a change from true and not a value left over.
  for (const auto& [given, expected] : std::vector<std::pair<VARIANT_BOOL, VARIANT_BOOL>>{
           {VARIANT_TRUE, VARIANT_TRUE}, {1, VARIANT_FALSE}, {VARIANT_TRUE, VARIANT_TRUE}, {0, VARIANT_FALSE}}) {
    EXPECT_EQ(links->put_FullLinkage(given), S_OK);
    ASSERT_EQ(links->get_FullLinkage(&value), S_OK);
    EXPECT_EQ(value, expected) << given;
  }
  EXPECT_EQ(links->get_FullLinkage(nullptr), E_POINTER);
}

// Scripts reach the link factory's own members and its AddItem by name.
TEST_F(LinkFactoryServicesTest, OwnerFullLinkageAndAddItemAreReachedByName) {
  CComPtr<linktest::BugDouble> bug = linktest::MakeBug(20);
  // The owner is looked up by its id, so the defect has to be stored under 20 before Owner is
  // read.
  linktest::g_bugFactory->stored[20] = bug;
  CBug2OthersLinkFactory& factory = DefectLinks(20);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(factory.GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // The name is given in lower case here and in mixed case below, so both spellings must reach the
  // same property.
  KxDispatchCall(dispatch, u"fulllinkage", DISPATCH_PROPERTYPUT, {_variant_t(true)});
  EXPECT_EQ(KxDispatchCall(dispatch, u"FullLinkage", DISPATCH_PROPERTYGET), _variant_t(true));
  const _variant_t owner = KxDispatchCall(dispatch, u"Owner", DISPATCH_PROPERTYGET);
  ASSERT_EQ(owner.vt, VT_DISPATCH);
  // Two interface pointers to one object may differ, but COM promises one IUnknown pointer per
  // object. Both sides are therefore asked for IUnknown before they are compared.
  CComPtr<IUnknown> ownerIdentity, bugIdentity;
  owner.pdispVal->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&ownerIdentity));
  bug->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&bugIdentity));
  EXPECT_EQ(ownerIdentity.p, bugIdentity.p);
  _variant_t none;
  none.vt = VT_NULL;
  const _variant_t link = KxDispatchCall(dispatch, u"AddItem", DISPATCH_METHOD, {none});
  ASSERT_EQ(link.vt, VT_DISPATCH);
  // The data pointer is checked first, because the next line reads its pair. The last entry of the
  // pair is the target type of the factory that was called by name.
  ASSERT_NE(linktest::LinkData(link.pdispVal), nullptr);
  EXPECT_EQ(linktest::LinkData(link.pdispVal)->pair.back(), u"OTHERS");
}

// The factory's members and the two rows' target types, before binding.
TEST_F(LinkFactoryServicesTest, AnUnboundFactoryHasNoOwnerAndItsClassesTargetType) {
  // The checks shared by both classes; only the target type differs. A failing ASSERT inside the
  // lambda leaves the lambda and not the test, so the second class is still checked.
  auto check = [](IUnknown* object, const CBugLinkFactoryPart& part, const std::u16string& target) {
    EXPECT_EQ(std::u16string(part.TargetType().GetString()), target);
    // An unbound factory reports the same owner id, -1, as one bound to a key without an id. The
    // empty owner table is what sets it apart.
    EXPECT_EQ(part.OwnerId(), -1);
    EXPECT_TRUE(part.OwnerTable().IsEmpty());
    EXPECT_FALSE(part.FullLinkage());
    CBaseFactory* data = FactoryPart(object);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->EntityType(), 31);
    EXPECT_EQ(std::u16string(data->TableName().GetString()), u"LINK");
  };
  CComPtr<IUnknown> all2Bug = kxtest::MakeClassObject<CAll2BugLinkFactory>();
  CComPtr<IUnknown> bug2Others = kxtest::MakeClassObject<CBug2OthersLinkFactory>();
  // Both objects must exist before the casts below, whose results are dereferenced without a check
  // of their own.
  ASSERT_TRUE(all2Bug && bug2Others);
  check(all2Bug, dynamic_cast<CAll2BugLinkFactory*>(all2Bug.p)->LinkPart(), u"BUG");
  check(bug2Others, dynamic_cast<CBug2OthersLinkFactory*>(bug2Others.p)->LinkPart(), u"OTHERS");
}

// Adds three requirement doubles that listen at the project under their entity keys, so a test can
// see which of them a deletion's reply reaches and with what count.
class LinkRemovalTest : public LinkFactoryServicesTest {
 protected:
  void SetUp() override {
    LinkFactoryServicesTest::SetUp();
    if (HasFatalFailure()) return;
    CKxUserSession* session = ServerLink().UserSession();
    for (LONG id : {3L, 4L, 9L}) {
      keys_.emplace_back(7, CExtensibleID(session->DomainName(), session->ProjectName(), id, CBstr(u"REQ")).ToString());
      // The key just added and its double share an index: requirement 3 is 0, 4 is 1 and 9 is 2.
      // The ids in this loop must match the size of requirements_, since the index is not checked.
      ASSERT_EQ(project_->Subscribe(keys_.back(), &requirements_[keys_.size() - 1], CEntityKey()), S_OK);
    }
  }
  void TearDown() override {
    // Looping over keys_ covers only the keys SetUp got to, even if it stopped early. It runs
    // before the base TearDown because the project was given the addresses of these members.
    for (size_t i = 0; i < keys_.size(); ++i) project_->Unsubscribe(keys_[i], &requirements_[i]);
    LinkFactoryServicesTest::TearDown();
  }
  // The deletion's reply: requirements 3 and 4 with their counts, a record without REQID between
  // them, and requirement 9 after them when asked.
  static std::string Reply(bool withNine = false) {
    // The count records are written one after another into a text, which then becomes the
    // MORE_INFO item of the outer record. Their order matters to the tests, because the
    // notifications follow it.
    std::string moreInfo = kxtest::WriteFieldRecord({{"REQID", "3"}, {"LINK_COUNT", "2"}}) +
                           kxtest::WriteFieldRecord({{"OTHER", "x"}, {"LINK_COUNT", "7"}}) +
                           kxtest::WriteFieldRecord({{"REQID", "4"}, {"LINK_COUNT", "0"}});
    if (withNine) moreInfo += kxtest::WriteFieldRecord({{"REQID", "9"}, {"LINK_COUNT", "1"}});
    return kxtest::WriteFieldRecord({{"IDS", "5,6"}, {"MORE_INFO", moreInfo}});
  }

  std::vector<CEntityKey> keys_;
  linktest::RequirementDouble requirements_[3];  // requirements 3, 4 and 9
};

TEST_F(LinkRemovalTest, RemovingLinksSendsTheirIdsAndTellsTheCachedRequirementsTheirCounts) {
  CComPtr<IBaseFactory> links = AsFactory(Bind<CAll2BugLinkFactory>(7, _variant_t(3), u"REQ"));
  Server().Enqueue("DeleteLink", kxtest::TextAnswer(Reply()));
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  // The ids 5 and 6 must reach the server joined as "5,6" in a single request. The array keeps
  // copies, so the local id may go at the end of each round.
  for (LONG i = 0; i < 2; ++i) {
    _variant_t id(static_cast<LONG>(5 + i));
    ASSERT_EQ(SafeArrayPutElement(array, &i, &id), S_OK);
  }
  _variant_t ids;
  ids.vt = VT_ARRAY | VT_VARIANT;
  ids.parray = array;
  ASSERT_EQ(links->RemoveItem(ids), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Requests("DeleteLink"), (std::vector<FieldItems>{{{"IDS", "5,6"}}}));
  // Each requirement hears one change, with its own count as text. The record without REQID is
  // passed over: nobody hears its 7, and requirement 4 after it is still told "0".
  EXPECT_EQ(requirements_[0].heard, (std::vector<std::pair<LONG, std::u16string>>{{30, u"2"}}));
  EXPECT_EQ(requirements_[1].heard, (std::vector<std::pair<LONG, std::u16string>>{{30, u"0"}}));
  // Requirement 9 listens too, but this reply does not name it, so it must not be told anything.
  EXPECT_TRUE(requirements_[2].heard.empty());
}

TEST_F(LinkRemovalTest, AFailingNotificationEndsTheRemovalWithItsResult) {
  CComPtr<IBaseFactory> links = AsFactory(Bind<CAll2BugLinkFactory>(7, _variant_t(3), u"REQ"));
  // The two failures have different codes, so the result shows which one came back. Requirement 3
  // succeeds, 4 fails with 0x80040006, and 9 would fail with 0x80040007 if it were still asked.
  requirements_[1].answer = static_cast<LONG>(0x80040006u);
  requirements_[2].answer = static_cast<LONG>(0x80040007u);
  Server().Enqueue("DeleteLink", kxtest::TextAnswer(Reply(true)));
  EXPECT_EQ(links->RemoveItem(_variant_t(5)), static_cast<HRESULT>(0x80040006u));
  EXPECT_EQ(requirements_[0].heard.size(), 1u);
  EXPECT_EQ(requirements_[1].heard.size(), 1u);
  EXPECT_TRUE(requirements_[2].heard.empty()) << "the first failure ends the notifications";
}

TEST_F(LinkFactoryServicesTest, OwnerIsTheOwnersEntityOrNothing) {
  CComPtr<linktest::BugDouble> bug = linktest::MakeBug(20);
  linktest::g_bugFactory->stored[20] = bug;
  // An owner that cannot be found is no error: get_Owner answers S_OK with a null object, both for
  // an id that is not stored and for an unknown table.
  const struct {
    const char* name;
    LONG ownerId;
    const WCHAR* table;
    IUnknown* expected;
  } cases[] = {{"a stored defect", 20, u"BUG", bug.p},
               {"a deleted defect", 21, u"BUG", nullptr},
               {"a table no factory serves", 20, u"ZZZ", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<ILinkFactory> links = AsLinkFactory(Bind<CBug2OthersLinkFactory>(2, _variant_t(c.ownerId), c.table));
    CComPtr<IDispatch> owner;
    EXPECT_EQ(links->get_Owner(&owner), S_OK);
    CComPtr<IUnknown> identity;
    // With no owner the identity stays null, and so does the expected one, so one comparison
    // serves the found and the missing cases alike.
    if (owner) owner->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity));
    CComPtr<IUnknown> expected;
    if (c.expected) c.expected->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&expected));
    EXPECT_EQ(identity.p, expected.p);
  }
  CComPtr<ILinkFactory> links = AsLinkFactory(DefectLinks(20));
  EXPECT_EQ(links->get_Owner(nullptr), E_POINTER);
}

}  // namespace
