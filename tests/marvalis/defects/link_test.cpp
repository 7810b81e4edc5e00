// Links: a new link from a defect's bug-link factory with its entity end, its defect end set
// through TargetEntity, its post with the requirements' link counts; the ends of stored links as
// their owner sees them; the refused fields; the owner-bound cache key and the fetch; the lock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "instances/root_rows.h"
#include "link_change_fixture.h"
#include "support/error_text.h"

namespace {

using kxtest::FieldItems;
using linkchangetest::LinkChangeTest;
using linkchangetest::Listener;

// The decimal number beside each code is its low word: 0x13EC is 5100 and 0x0518 is 1304. The cast
// is needed because a hex literal with the top bit set is unsigned, while HRESULT is signed.
constexpr HRESULT kInvalidObject = static_cast<HRESULT>(0x800413ECu);  // 5100
constexpr HRESULT kReadOnly = static_cast<HRESULT>(0x80040518u);       // 1304

// Helpers to create a link, to give it field values as if they had been fetched, and to script the
// lock answer that a change to a stored link needs.
class LinkTest : public LinkChangeTest {
 protected:
  // Asks the factory for an item that does not exist yet and takes its ILink. When AddItem or the
  // interface query fails the result is null, so each caller asserts the pointer before using it.
  // EXPECT is used because a gtest ASSERT cannot return from a function that has a result.
  CComPtr<ILink> NewLink(IBaseFactory* links) {
    VARIANT none;
    // VT_NULL in place of an id asks for a new link. It carries no value, so the rest of the
    // VARIANT may stay unset and nothing has to be cleared.
    none.vt = VT_NULL;
    CComPtr<IDispatch> item;
    CComPtr<ILink> link;
    EXPECT_EQ(links->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    if (item) item->QueryInterface(KxIidOf<ILink>(), reinterpret_cast<void**>(&link));
    return link;
  }
  // Loads the link's fields as the server holds them.
  void Load(ILink* link, const std::vector<std::pair<const WCHAR*, const WCHAR*>>& values) {
    // Values go in through PutLoadedFieldValue, not put_Field, so they count as loaded and not as
    // edits. The ASSERT in the loop leaves only this helper; the calling test goes on.
    CKxBaseLink& data = LinkData(link);
    for (const auto& [name, value] : values)
      ASSERT_EQ(data.PutLoadedFieldValue(CBstr(name), _variant_t(value), ServerLink()), S_OK);
  }
  // The lock answer granting LINK `id` to the session's user.
  std::string GrantedLock(LONG id) {
    // The lock state is itself a record, written as the value of an item named after the link: id
    // 40 gives LINK_40. LK_USER has to be the session's own user for the lock to count as granted
    // to it.
    const FieldItems state = {{"LOCKED", "Y"}, {"LK_USER", KxToUtf8(UserName())}, {"LK_LOCK_TIME_OUT", "1"}};
    return kxtest::WriteFieldRecord({{"LINK_" + std::to_string(id), kxtest::WriteFieldRecord(state)}});
  }
};

// Follows one link through both of its states. Until the first Post it is new, takes a target and
// is sent as CREATE; the answer gives it id 40, and from then on it is posted as POST and refuses
// a new target.
TEST_F(LinkTest, ANewLinkStartsAtItsDefectTakesADefectAsTargetAndTellsTheRequirementsWhenCreated) {
  CComPtr<IBaseFactory> links = BugLinks(7);
  ASSERT_TRUE(links);
  CComPtr<ILink> link = NewLink(links);
  ASSERT_TRUE(link);
  CKxBaseLink& data = LinkData(link);
  // The entity end comes from the factory's owner, defect 7, with no call by the test. Both fields
  // must also count as modified, since the CREATE post is expected to carry them in NEW_VALUES.
  EXPECT_EQ(FieldText(link, u"LN_ENTITY_TYPE"), u"BUG");
  EXPECT_EQ(FieldText(link, u"LN_ENTITY_ID"), u"7");
  EXPECT_TRUE(Modified(data, u"LN_ENTITY_TYPE"));
  EXPECT_TRUE(Modified(data, u"LN_ENTITY_ID"));

  CComPtr<IBug2> nine = Defect(9);
  ASSERT_EQ(link->put_TargetEntity(nine), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(FieldText(link, u"LN_BUG_ID"), u"9");
  // An object that is no defect and a null pointer get the same refusal. Both have to be turned
  // away before LN_BUG_ID is written, which is why the field is read again afterwards and must
  // still be 9.
  CComPtr<linkchangetest::PlainObject> plain = kxtest::MakeFake<linkchangetest::PlainObject>();
  EXPECT_EQ(link->put_TargetEntity(plain), kInvalidObject);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid object has been passed.");
  EXPECT_EQ(link->put_TargetEntity(nullptr), kInvalidObject);
  EXPECT_EQ(FieldText(link, u"LN_BUG_ID"), u"9") << "a refused target changes nothing";

  // The listeners must be in place before the post. Requirements 5 and 8 are named in the answer;
  // 12 is not, and shows that the counts go only to the requirements named.
  Listener five, eight, twelve;
  Listen(five, 7, u"REQ", 5);
  Listen(eight, 7, u"REQ", 8);
  Listen(twelve, 7, u"REQ", 12);
  // Three records in a row. The middle one has no REQID and must reach nobody, while the count 0
  // for requirement 8 is still told: a zero is a count, not a missing value.
  const std::string moreInfo = kxtest::WriteFieldRecord({{"REQID", "5"}, {"LINK_COUNT", "2"}}) +
                               kxtest::WriteFieldRecord({{"LINK_COUNT", "1"}}) +
                               kxtest::WriteFieldRecord({{"REQID", "8"}, {"LINK_COUNT", "0"}});
  // The ID in the answer turns the new link into stored link 40, the id the lock answer below is
  // written for.
  Server().Enqueue("PostLink", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "40"}, {"MORE_INFO", moreInfo}})));
  ASSERT_EQ(link->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostLink");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(ValueOf(posts[0], "METHOD"), "CREATE");
  const FieldItems values = kxtest::ReadFieldRecord(ValueOf(posts[0], "NEW_VALUES"));
  EXPECT_EQ(ValueOf(values, "LN_ENTITY_TYPE"), "BUG");
  EXPECT_EQ(ValueOf(values, "LN_ENTITY_ID"), "7");
  EXPECT_EQ(ValueOf(values, "LN_BUG_ID"), "9");
  // Each entry pairs the event number with the count as text, so requirement 5 hears exactly one
  // event, 30 with "2".
  EXPECT_EQ(five.heard, (std::vector<std::pair<LONG, std::u16string>>{{30, u"2"}}));
  EXPECT_EQ(eight.heard, (std::vector<std::pair<LONG, std::u16string>>{{30, u"0"}}));
  EXPECT_TRUE(twelve.heard.empty());

  // Stored now: its post tells nobody, and its ends are the server's.
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(GrantedLock(40)));
  // This edit gives the second Post something to send. The lock answer is queued first because the
  // link is stored by now.
  ASSERT_EQ(link->put_Comment(CComBSTR(u"seen")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The answer repeats the same MORE_INFO, so listeners still at one event prove that the counts
  // are ignored after a POST, not that they were absent.
  Server().Enqueue("PostLink", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"MORE_INFO", moreInfo}})));
  ASSERT_EQ(link->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(Requests("PostLink").size(), 2u);
  EXPECT_EQ(ValueOf(Requests("PostLink")[1], "METHOD"), "POST");
  EXPECT_EQ(five.heard.size(), 1u);
  EXPECT_EQ(eight.heard.size(), 1u);
  CComPtr<IBug2> ten = Defect(10);
  EXPECT_EQ(link->put_TargetEntity(ten), kReadOnly);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Can't modify read-only property.");
  EXPECT_EQ(FieldText(link, u"LN_BUG_ID"), u"9");
}

// LN_BUG_ID is 9 in each case; the entity end decides. Owner defect 7 with entity end BUG 7 holds
// that end, so the target is defect 9. With entity end TEST 3 it does not, so the target is test
// 3. Owner test 3 holds TEST 3, so the target is defect 9 again.
TEST_F(LinkTest, TheTargetIsTheEndTheOwnerDoesNotHold) {
  CComPtr<linkchangetest::PlainObject> test3 = kxtest::MakeFake<linkchangetest::PlainObject>();
  // Test 3 must be registered before a target is read, because the second case expects this very
  // object back.
  linkchangetest::g_tests->tests[3] = test3;
  CComPtr<IBug2> nine = Defect(9);
  // A test's links to defects: the factory a test would bind.
  CComPtr<CAll2BugLinkFactory> testLinks;
  ASSERT_EQ(KxCreate<CAll2BugLinkFactory>(&testLinks), S_OK);
  const std::u16string testKey = KeyOf(u"TEST", 3);
  ASSERT_EQ(testLinks->BindToOwner(1, _variant_t(testKey.c_str()), false, CBstr(u"TEST"), ServerLink()), S_OK);
  CComPtr<IBaseFactory> testFactory;
  ASSERT_EQ(testLinks->GetUnknown()->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&testFactory)),
            S_OK);
  const struct {
    const char* name;
    bool testOwner;
    const WCHAR* entityType;
    const WCHAR* entityId;
    // A borrowed pointer: `nine` and `test3` hold the references and outlive the table.
    IUnknown* expected;
  } cases[] = {
      {"a defect owner at the entity end", false, u"BUG", u"7", nine},
      {"a defect owner linked to a test", false, u"TEST", u"3", test3},
      {"a test owner", true, u"TEST", u"3", nine},
  };
  LONG linkId = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case takes an id of its own, 21 to 23. The first two share owner 7, and the same id
    // under the same owner would give back the cached link with the earlier case's fields. The
    // temporary from BugLinks(7) lives until the end of this full expression, so its raw pointer
    // is valid for the call.
    CComPtr<ILink> link = LinkOf(c.testOwner ? testFactory.p : BugLinks(7).p, ++linkId);
    ASSERT_TRUE(link);
    Load(link, {{u"LN_ENTITY_TYPE", c.entityType}, {u"LN_ENTITY_ID", c.entityId}, {u"LN_BUG_ID", u"9"}});
    CComPtr<IDispatch> target;
    ASSERT_EQ(link->get_TargetEntity(&target), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // The two sides are different interfaces, whose pointers may differ even on one object, so the
    // objects' identities are compared.
    EXPECT_EQ(Identity(target), Identity(c.expected));
  }
  // No fields are loaded into link 30, and its source is still defect 7, the owner of its factory.
  CComPtr<ILink> link = LinkOf(BugLinks(7), 30);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->get_TargetEntity(nullptr), E_POINTER);
  EXPECT_EQ(link->get_SourceEntity(nullptr), E_POINTER);
  CComPtr<IDispatch> source;
  ASSERT_EQ(link->get_SourceEntity(&source), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBug2> seven = Defect(7);
  EXPECT_EQ(Identity(source), Identity(seven));
}

// COM callers ask InterfaceSupportsErrorInfo before they rely on the error object. S_FALSE is a
// success code too, so the answers are compared exactly and not with SUCCEEDED.
TEST_F(LinkTest, ErrorInformationIsAnsweredForTheLinksOwnInterfacesOnly) {
  CComPtr<ILink> link = NewLink(BugLinks(7));
  ASSERT_TRUE(link);
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(link->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&support)), S_OK);
  const struct {
    const char* name;
    IID iid;
    HRESULT answer;
  } cases[] = {
      {"ILink", KxIidOf<ILink>(), S_OK},
      {"IBaseField3", KxIidOf<IBaseField3>(), S_OK},
      {"IBaseField2", KxIidOf<IBaseField2>(), S_OK},
      {"IBaseField", KxIidOf<IBaseField>(), S_OK},
      {"_IBaseField", KxIidOf<_IBaseField>(), S_OK},
      {"IObjectLockingSupport", KxIidOf<IObjectLockingSupport>(), S_OK},
      {"IBaseField4", KxIidOf<IBaseField4>(), S_FALSE},
      {"IBaseFieldEx", KxIidOf<IBaseFieldEx>(), S_FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.iid), c.answer) << c.name;
}

// Three spellings of the BG_ prefix get the same refusal. The LN_ field at the end shows that the
// link's own fields stay writable; on a new link that needs no lock answer.
TEST_F(LinkTest, TheLinkedDefectsFieldsAreReadOnlyInAnyCase) {
  CComPtr<ILink> link = NewLink(BugLinks(7));
  ASSERT_TRUE(link);
  for (const WCHAR* name : {u"BG_SUMMARY", u"bg_summary", u"Bg_Status"}) {
    EXPECT_EQ(link->put_Field(CComBSTR(name), _variant_t(u"x")), kReadOnly) << KxToUtf8(name);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Can't modify read-only property.");
  }
  EXPECT_EQ(link->put_Field(CComBSTR(u"LN_LINK_TYPE"), _variant_t(u"x")), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
}

// The list puts link 5 and its fields in the cache, and reading id 5 from the same factory must
// find that object. Only one answer is queued, for the list.
TEST_F(LinkTest, ALinkOfAListAndTheSameLinkReadAloneShareTheirKeyAndFields) {
  CComPtr<IBaseFactory> links = BugLinks(7);
  ASSERT_TRUE(links);
  Server().Enqueue("GetLinkValue", Records({{5, {{"LN_LINK_TYPE", "blocks"}}}}));
  CComPtr<IList> list;
  ASSERT_EQ(links->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  _variant_t listed;
  // List items are numbered from 1.
  ASSERT_EQ(list->get_Item(1, &listed), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(listed.vt, VT_DISPATCH);
  CComPtr<ILink> alone = LinkOf(links, 5);
  ASSERT_TRUE(alone);
  EXPECT_EQ(Identity(alone), Identity(listed.pdispVal));
  // The owner is part of the key, so the same link id under another owner has a key of its own.
  EXPECT_EQ(std::u16string(LinkData(alone).GetObjectKey().GetString()),
            KeyOf(u"LINK", 5) + u"|" + KeyOf(u"BUG", 7) + u"~~BUG2BUGLINK");
  CComBSTR type;
  ASSERT_EQ(alone->get_LinkType(&type), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(std::u16string(type), u"blocks");
  // Counted after get_LinkType, so that a fetch made only when the field is read would show up as
  // a second call.
  EXPECT_EQ(Server().CallCount("GetLinkValue"), 1u) << "the listed fields serve the link read alone";
}

TEST_F(LinkTest, ALinkFetchesWithItsOwnerAndTargetTypeAfterTheGenericItems) {
  CComPtr<ILink> link = LinkOf(BugLinks(7), 6);
  ASSERT_TRUE(link);
  const kxtest::WireAnswer answer = Records({{6, {{"LN_LINK_COMMENT", "why"}}}});
  // A handler answers however many fetches the link makes, where a queued answer would serve one.
  // The test therefore asks for at least one request and looks at the first.
  Server().SetCallHandler("GetLinkValue", [answer](const kxtest::ServerCall&) { return answer; });
  CComBSTR comment;
  ASSERT_EQ(link->get_Comment(&comment), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(std::u16string(comment), u"why");
  const std::vector<FieldItems> fetches = Requests("GetLinkValue");
  ASSERT_GE(fetches.size(), 1u);
  // More than three items are needed both for `end() - 3` to be valid and to show that something
  // stands before the three link items.
  ASSERT_GT(fetches[0].size(), 3u) << "the generic request comes first";
  EXPECT_EQ(ValueOf(fetches[0], "IDS"), "6");
  // Comparing the tail as a whole fixes the order of the three items as well as their values.
  EXPECT_EQ(FieldItems(fetches[0].end() - 3, fetches[0].end()),
            (FieldItems{{"SOURCE_ID", "7"}, {"SOURCE_TYPE", "BUG"}, {"TARGET_TYPE", "BUG"}}));
}

// On a new link the three lock methods answer S_FALSE without a request. On a stored one the first
// LockObject asks the server and the second is answered from the lock already held.
TEST_F(LinkTest, ANewLinkIsNotLockedAndAStoredOneAsksTheServerOnlyWhileItsLockIsStale) {
  CComPtr<IBaseFactory> links = BugLinks(7);
  ASSERT_TRUE(links);
  CComPtr<ILink> fresh = NewLink(links);
  ASSERT_TRUE(fresh);
  // Preset to the opposite of the expected answer here and before the later calls, so that a
  // method that leaves the output alone fails the test.
  VARIANT_BOOL locked = VARIANT_TRUE;
  EXPECT_EQ(fresh->LockObject(&locked), S_FALSE);
  EXPECT_EQ(locked, VARIANT_FALSE);
  EXPECT_EQ(fresh->LockObject(nullptr), E_POINTER);
  locked = VARIANT_TRUE;
  EXPECT_EQ(fresh->get_IsLocked(&locked), S_FALSE);
  EXPECT_EQ(locked, VARIANT_FALSE);
  EXPECT_EQ(fresh->UnLockObject(), S_FALSE);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 0u);

  CComPtr<ILink> stored = LinkOf(links, 5);
  ASSERT_TRUE(stored);
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(GrantedLock(5)));
  ASSERT_EQ(stored->LockObject(&locked), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(locked, VARIANT_TRUE);
  const std::vector<FieldItems> sent = Requests("ObjectLock");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 3u);
  EXPECT_EQ(sent[0][0], (std::pair<std::string, std::string>{"TYPE", "LINK"}));
  EXPECT_EQ(sent[0][1], (std::pair<std::string, std::string>{"KEY", "5"}));
  EXPECT_EQ(sent[0][2].first, "FIELDS");
  // The field list is only searched for the id column, so other fields may join it without
  // breaking the test.
  EXPECT_NE(sent[0][2].second.find("LN_LINK_ID"), std::string::npos);
  locked = VARIANT_FALSE;
  ASSERT_EQ(stored->LockObject(&locked), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(locked, VARIANT_TRUE);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 1u) << "the user's own lock within its time-out is not asked again";
}

}  // namespace
