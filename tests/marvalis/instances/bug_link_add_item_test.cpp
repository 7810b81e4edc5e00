// AddItem of the link factories: a new link for Null, one link for an id, a defect or a text, a
// list of links for an array or a list, in one "PostLink"; the refusals, the events and the
// adding flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bug_link_fixture.h"
#include "kx/safearray.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/link_answers.h"

namespace {

using kxtest::FieldItems;
using linktest::LinkData;
using linktest::LinkFactoryTest;

// A VT_ARRAY | VT_VARIANT of the values (held by the returned variant).
_variant_t ArrayOf(const std::vector<_variant_t>& values) {
  // The lower bound is 0, so the index i serves both the array and the values. With no values this
  // is a valid array of zero elements, which the "no element" case passes to AddItem.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i) {
    // SafeArrayPutElement stores a copy of each variant, so the caller's values stay its own. The
    // const_cast is there only because the parameter is a plain void pointer.
    EXPECT_EQ(SafeArrayPutElement(array, &i, const_cast<_variant_t*>(&values[static_cast<size_t>(i)])), S_OK);
  }
  _variant_t result;
  // Setting vt and parray by hand gives the array to the variant, whose destructor destroys it.
  // Destroying the array anywhere else would free it twice.
  result.vt = VT_ARRAY | VT_VARIANT;
  result.parray = array;
  return result;
}

// The variant takes a reference of its own (true means AddRef) and the local pointer drops its
// reference on return. The result can therefore outlive the pointer that was passed in, as when a
// defect is made inside the call.
_variant_t ObjectOf(IUnknown* object) {
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  return _variant_t(dispatch.p, true);
}

std::u16string IdText(IDispatch* link) {
  CComPtr<IBaseField> entity;
  if (!link || FAILED(link->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity)))) return u"<none>";
  _variant_t id;
  EXPECT_EQ(entity->get_ID(id.GetAddress()), S_OK);
  return CBstr(static_cast<const VARIANT&>(id)).GetString();
}

// The records are joined with nothing between them. No records give an empty text, the reply to an
// AddItem of an empty array.
std::string ReplyOf(const std::vector<FieldItems>& records) {
  std::string text;
  for (const FieldItems& record : records) text += kxtest::WriteFieldRecord(record);
  return text;
}

// The owner is defect 20. In the expected records of this file the smaller id stands in LN_BUG_ID:
// 20 for the pairs with 42 and 31, but 7 for the pair 20 and 7, where the owner moves to
// LN_ENTITY_ID.
const FieldItems kLinkTo42 = {{"LN_ENTITY_ID", "42"}, {"LN_BUG_ID", "20"}, {"LN_ENTITY_TYPE", "BUG"}};

class LinkAddItemTest : public LinkFactoryTest {
 protected:
  void SetUp() override {
    LinkFactoryTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before the factory is bound.
    if (HasFatalFailure()) return;
    factory_ = AsFactory(DefectLinks(20));
  }
  void TearDown() override {
    // The factory is let go first, so that this reference is gone before the base fixture takes
    // its own state down.
    factory_ = nullptr;
    LinkFactoryTest::TearDown();
  }
  size_t Posts() { return Server().CallCount("PostLink"); }
  size_t AddingEvents() {
    size_t count = 0;
    // rfind with position 0 matches only at the start of the text, so this is a prefix test. Each
    // match adds 1, and events of other kinds add 0.
    for (const std::u16string& event : events_.events) count += event.rfind(u"OnAddingItem LINK", 0) == 0;
    return count;
  }
  // The ids and ratios of a list AddItem gave.
  static std::vector<_variant_t> ListIds(IDispatch* list) {
    // The ids are read from the implementation class, not through the interface. ASSERT cannot be
    // used in a function that returns a value, so a wrong class is reported by EXPECT and gives an
    // empty list.
    auto* part = dynamic_cast<CBaseFactoryList<IFactoryList>*>(list);
    EXPECT_NE(part, nullptr);
    std::vector<_variant_t> ids;
    if (!part) return ids;
    // IdAt counts from 0, while get_Ratio of the same list counts from 1.
    for (LONG i = 0; i < part->Items().size(); ++i) ids.push_back(part->Items().IdAt(i));
    return ids;
  }

  CComPtr<IBaseFactory> factory_;
};

TEST_F(LinkAddItemTest, NullMakesANewLinkOfTheOwnerAndSendsNothing) {
  _variant_t none;
  none.vt = VT_NULL;
  CComPtr<IDispatch> link;
  ASSERT_EQ(factory_->AddItem(none, &link), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  linktest::LinkDataDouble* data = LinkData(link);
  ASSERT_NE(data, nullptr);
  // The new link's pair starts with the owner's key plus the suffix, followed by the factory's
  // target type. Owner type and id are also set on their own, as checked next.
  EXPECT_EQ(data->pair, (std::vector<std::u16string>{KeyOf(u"BUG", 20) + u"~~BUG2OTHERLINK", u"OTHERS"}));
  EXPECT_EQ(data->entityType, u"BUG");
  EXPECT_EQ(data->entityId, u"20");
  EXPECT_TRUE(data->madeByAddItem);
  EXPECT_EQ(Posts(), 0u);
  // The handler is asked about the new link, but no added event follows, because nothing was
  // created on the server yet.
  EXPECT_EQ(AddingEvents(), 1u);
  EXPECT_TRUE(events_.added.empty());
}

// The four forms all name defect 42, so each must send the very same record. Only the id in the
// reply changes from case to case.
TEST_F(LinkAddItemTest, OneIdByNumberTextOrDefectSendsOneLinkAndAnswersTheCreatedOne) {
  CComPtr<linktest::BugDouble> bug = linktest::MakeBug(42);
  const _variant_t bugObject = ObjectOf(bug);
  IDispatch* bugDispatch = bugObject.pdispVal;
  // The reference variant holds the address of bugDispatch, not the object, so bugDispatch has to
  // stay in scope until the last AddItem below.
  VARIANT bugReference;
  bugReference.vt = VT_BYREF | VT_DISPATCH;
  bugReference.ppdispVal = &bugDispatch;
  const struct {
    const char* name;
    _variant_t data;
  } cases[] = {{"text", _variant_t(u"42")},
               {"number", _variant_t(42)},
               {"defect", bugObject},
               {"defect by reference", _variant_t(bugReference)}};
  // n is the index of the current request and also moves the created id: 77, 78, 79, 80. A link
  // left over from an earlier case, or one carrying the sent id 42, would show up as a wrong id.
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server().Enqueue("PostLink", kxtest::TextAnswer(ReplyOf({{{"ID", std::to_string(77 + n)}}})));
    CComPtr<IDispatch> link;
    ASSERT_EQ(factory_->AddItem(c.data, &link), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // This is an ASSERT because PostedLinks(n) reads the request with that index next. The size
    // check before events_.added[n] has the same reason.
    ASSERT_EQ(Posts(), n + 1);
    EXPECT_EQ(PostedLinks(n), std::vector<FieldItems>{kLinkTo42});
    const std::u16string id = CBstr(static_cast<int>(77 + n)).GetString();
    EXPECT_EQ(IdText(link), id);
    ASSERT_EQ(events_.added.size(), n + 1);
    EXPECT_EQ(events_.added[n], u"LINK " + id);
    ++n;
  }
}

TEST_F(LinkAddItemTest, AReplyWithoutACreatedIdFailsWithNothingHandedOut) {
  // A created id has to be positive. With 0 or -1 the call fails even though the server answered
  // without an error.
  for (const char* answer : {"0", "-1"}) {
    SCOPED_TRACE(answer);
    Server().Enqueue("PostLink", kxtest::TextAnswer(ReplyOf({{{"ID", answer}}})));
    // The start value is not null, so the check below proves that AddItem itself clears the slot.
    // A raw pointer is used because a smart pointer would try to release the address 1.
    IDispatch* link = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(factory_->AddItem(_variant_t(42), &link), static_cast<HRESULT>(0x8004058Du));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Server failed to create requested object");
    EXPECT_EQ(link, nullptr);
  }
  EXPECT_TRUE(events_.added.empty());
}

TEST_F(LinkAddItemTest, AnArrayOrAListSendsOneRequestAndAnswersTheListOfTheReplysLinks) {
  CComPtr<linktest::BugDouble> bug = linktest::MakeBug(42);
  CComPtr<IList> bugs;
  ASSERT_EQ(Global::CreatePlainList(&bugs), S_OK);
  // The list holds 42 before 7, and the links are expected in that order in the request. They are
  // not sorted by id.
  ASSERT_EQ(bugs->Add(ObjectOf(linktest::MakeBug(42))), S_OK);
  ASSERT_EQ(bugs->Add(ObjectOf(linktest::MakeBug(7))), S_OK);
  const FieldItems linkTo7 = {{"LN_ENTITY_ID", "20"}, {"LN_BUG_ID", "7"}, {"LN_ENTITY_TYPE", "BUG"}};
  const FieldItems linkTo31 = {{"LN_ENTITY_ID", "31"}, {"LN_BUG_ID", "20"}, {"LN_ENTITY_TYPE", "BUG"}};
  // Each case gives the reply and what must come of it. The ids are texts because they are taken
  // from the reply, and an empty array still sends one request and gives an empty list.
  const struct {
    const char* name;
    _variant_t data;
    std::vector<FieldItems> reply;
    std::vector<FieldItems> sent;
    std::vector<_variant_t> ids;
    std::vector<LONG> ratios;  // empty: Ratio answers S_FALSE
  } cases[] = {
      {"three elements: a number, a defect, a text",
       ArrayOf({_variant_t(7), ObjectOf(bug), _variant_t(u"31")}),
       {{{"ID", "100"}, {"Ratio", "9"}}, {{"ID", "101"}, {"Ratio", "8"}}, {{"ID", "102"}, {"Ratio", "7"}}},
       {linkTo7, kLinkTo42, linkTo31},
       {_variant_t(u"100"), _variant_t(u"101"), _variant_t(u"102")},
       {9, 8, 7}},
      {"one element", ArrayOf({_variant_t(7)}), {{{"ID", "100"}}}, {linkTo7}, {_variant_t(u"100")}, {}},
      {"no element", ArrayOf({}), {}, {}, {}, {}},
      {"a list of defects",
       _variant_t(bugs.p, true),
       {{{"ID", "55"}}, {{"ID", "56"}}},
       {kLinkTo42, linkTo7},
       {_variant_t(u"55"), _variant_t(u"56")},
       {}},
  };
  size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Server().Enqueue("PostLink", kxtest::TextAnswer(ReplyOf(c.reply)));
    CComPtr<IDispatch> made;
    ASSERT_EQ(factory_->AddItem(c.data, &made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    // Three elements still make one request, so the total grows by one per case and not by the
    // number of elements.
    ASSERT_EQ(Posts(), n + 1) << "one request";
    EXPECT_EQ(PostedLinks(n), c.sent);
    EXPECT_EQ(ListIds(made), c.ids);
    CComPtr<IFactoryList> list;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IFactoryList>(), reinterpret_cast<void**>(&list)), S_OK);
    // Starting at -1 tells a get_Count that wrote nothing from a real count of 0. The ratio below
    // starts at -1 for the same reason.
    LONG count = -1;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, static_cast<LONG>(c.ids.size()));
    auto* part = dynamic_cast<CBaseFactoryList<IFactoryList>*>(made.p);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(std::u16string(part->TableName().GetString()), u"LINK");
    EXPECT_EQ(std::u16string(part->FilterText().GetString()), u"[empty]");
    // A list made from an empty reply is not server backed; this is so only in the "no element"
    // case.
    EXPECT_EQ(part->Items().IsServerBacked(), !c.reply.empty()) << "the factory makes the listed links";
    for (LONG i = 1; i <= count; ++i) {
      LONG ratio = -1;
      // Positions run from 1 to count. A reply without a "Ratio" item makes get_Ratio answer
      // S_FALSE, and the value is then not looked at.
      EXPECT_EQ(list->get_Ratio(i, &ratio), c.ratios.empty() ? S_FALSE : S_OK);
      if (!c.ratios.empty()) {
        EXPECT_EQ(ratio, c.ratios[static_cast<size_t>(i - 1)]);
      }
    }
    ++n;
  }
  EXPECT_TRUE(events_.added.empty()) << "OnAddItem is fired for a single link only";
}

TEST_F(LinkAddItemTest, ItemDataNamingNoStoredEntityIsRefusedBeforeAnythingIsSent) {
  CComPtr<IList> mixed;
  ASSERT_EQ(Global::CreatePlainList(&mixed), S_OK);
  // The valid defect comes first and the plain object second, so the case shows that one bad
  // element refuses the whole list and the good one is not sent alone.
  ASSERT_EQ(mixed->Add(ObjectOf(linktest::MakeBug(42))), S_OK);
  ASSERT_EQ(mixed->Add(ObjectOf(kxtest::MakeFake<linktest::PlainObject>())), S_OK);
  _variant_t empty;
  VARIANT emptyReference;
  emptyReference.vt = VT_BYREF | VT_VARIANT;
  emptyReference.pvarVal = &empty;
  // The result tells where the wrong object was: 0x800413EC for an element of an array or list,
  // 0x800407B2 for an object passed by itself. The text is the same for both. Ids that are zero,
  // negative or not fully numeric give E_INVALIDARG.
  const struct {
    const char* name;
    _variant_t data;
    HRESULT expected;
    std::u16string text;  // empty: not checked
  } cases[] = {
      {"empty", _variant_t(), E_INVALIDARG, u""},
      {"reference to empty", _variant_t(emptyReference), E_INVALIDARG, u""},
      {"a text that is no number", _variant_t(u"abc"), E_INVALIDARG, u""},
      {"a number and more", _variant_t(u"42x"), E_INVALIDARG, u""},
      {"zero", _variant_t(0), E_INVALIDARG, u""},
      {"a negative id", _variant_t(-12), E_INVALIDARG, u""},
      {"an array with 0", ArrayOf({_variant_t(5), _variant_t(0)}), E_INVALIDARG, u""},
      {"an array with a text", ArrayOf({_variant_t(u"x")}), E_INVALIDARG, u""},
      {"an array with a plain object", ArrayOf({ObjectOf(kxtest::MakeFake<linktest::PlainObject>())}),
       static_cast<HRESULT>(0x800413ECu), u"Invalid object has been passed."},
      {"a list with a plain object", _variant_t(mixed.p, true), static_cast<HRESULT>(0x800413ECu),
       u"Invalid object has been passed."},
      {"neither defect nor list", ObjectOf(kxtest::MakeFake<linktest::PlainObject>()),
       static_cast<HRESULT>(0x800407B2u), u"Invalid object has been passed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IDispatch* made = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(factory_->AddItem(c.data, &made), c.expected);
    const std::u16string text = kxtest::TakeErrorDescription();
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(made, nullptr);
  }
  // Checked once after the loop, so it covers all the cases: the data is validated before a
  // request is built.
  EXPECT_EQ(Posts(), 0u);
  EXPECT_EQ(factory_->AddItem(_variant_t(42), nullptr), E_POINTER);
}

TEST_F(LinkAddItemTest, ARefusingHandlerStopsEveryKindBeforeTheServerIsAsked) {
  events_.onAdding = [](const VARIANT&) { return VARIANT_FALSE; };
  _variant_t none;
  none.vt = VT_NULL;
  // One value for each path: a new link, a single id and an array. The handler's VARIANT_FALSE
  // must end all three with the same error and a cleared slot.
  for (const _variant_t& data : {none, _variant_t(u"42"), ArrayOf({_variant_t(7)})}) {
    IDispatch* made = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(factory_->AddItem(data, &made), static_cast<HRESULT>(0x80040708u));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
    EXPECT_EQ(made, nullptr);
  }
  EXPECT_EQ(Posts(), 0u);
  EXPECT_TRUE(events_.added.empty());
}

TEST_F(LinkAddItemTest, TheServersMissingDefectIsNamedAndOtherServerErrorsPassAsTheyAre) {
  // For 0x800429FE the code is kept but the server's text "No such row." is replaced by one that
  // names the defect.
  Server().Enqueue("PostLink", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x800429FEu), "No such row.")}});
  CComPtr<IDispatch> made;
  EXPECT_EQ(factory_->AddItem(_variant_t(42), &made), static_cast<HRESULT>(0x800429FEu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The bug is not found.");
  Server().Enqueue("PostLink", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x8004041Fu), "Refused.")}});
  EXPECT_EQ(factory_->AddItem(_variant_t(42), &made), static_cast<HRESULT>(0x8004041Fu));
  // The server's text only has to be contained in the description, so other words around it do not
  // fail the test.
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"Refused."), std::u16string::npos);
  EXPECT_EQ(made, nullptr);
}

// An AddItem run by an OnAddingItem handler inside another one leaves the adding flag as the outer
// call found it once both returned: a later Item(Null) is no item made by AddItem.
TEST_F(LinkAddItemTest, AnAddItemInsideTheAddingHandlerLeavesTheFlagAsItWas) {
  _variant_t none;
  none.vt = VT_NULL;
  int inner = 0;
  CComPtr<IDispatch> innerLink;
  events_.onAdding = [&](const VARIANT&) {
    // The handler runs first for the outer call, with inner at 0, and starts a second AddItem.
    // That one calls the handler again with inner at 1, which skips the block and so ends the
    // recursion. The count of 2 below comes from these two runs.
    if (inner++ == 0) {
      EXPECT_EQ(factory_->AddItem(none, &innerLink), S_OK);
      // The inner call has returned by now. Had it reset the flag to false instead of putting back
      // the value it found, the outer link would no longer count as made by AddItem.
      EXPECT_TRUE(FactoryPart(factory_)->Adding()) << "the outer call's flag stays set";
    }
    return VARIANT_TRUE;
  };
  CComPtr<IDispatch> outerLink;
  ASSERT_EQ(factory_->AddItem(none, &outerLink), S_OK);
  EXPECT_EQ(inner, 2);
  ASSERT_TRUE(innerLink);
  EXPECT_TRUE(LinkData(innerLink)->madeByAddItem);
  EXPECT_FALSE(FactoryPart(factory_)->Adding());
  CComPtr<IDispatch> later;
  // get_Item with Null also makes a new link, so a flag left set by the calls above would show in
  // this link's madeByAddItem.
  ASSERT_EQ(factory_->get_Item(none, &later), S_OK);
  ASSERT_NE(LinkData(later), nullptr);
  EXPECT_FALSE(LinkData(later)->madeByAddItem);
}

// The link objects come from the link type's data creator, each bound to its COM object.
TEST_F(LinkAddItemTest, ALinkIsMadeOnlyWithItsDataAndItsComObject) {
  const struct {
    const char* name;
    Global::EntityDataCreator creator;
    HRESULT expected;
    std::u16string text;
  } cases[] = {
      {"no creator", nullptr, E_NOTIMPL, u"CKxBaseLink is not available."},
      {"a creator that makes nothing", [](const CObjectTypeInfo*, RefPtr<CKxBaseField>&) -> HRESULT { return S_OK; },
       E_OUTOFMEMORY, u"The item's data object could not be made."},
      {"a data object without its COM object",
       [](const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) -> HRESULT {
         // The creator reports success and hands out a data object, but with no COM object bound
         // to it. The factory has to notice this itself, and names CLink where a missing creator
         // names CKxBaseLink.
         data = RefPtr<CKxBaseField>(new linktest::LinkDataDouble(type));
         return S_OK;
       },
       E_NOTIMPL, u"CLink is not available."},
  };
  _variant_t none;
  none.vt = VT_NULL;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The guard is made anew in each round and has to stay in scope until AddItem has run. 31 is
    // the entity type under which the link factory looks for its creator.
    kxtest::SeamGuard creator(&Global::RegisterEntityDataCreator, 31, c.creator);
    IDispatch* made = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(factory_->AddItem(none, &made), c.expected);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text);
    EXPECT_EQ(made, nullptr);
  }
  // OnAddingItem comes after the link object is made, so a link that could not be made never
  // reaches the handler.
  EXPECT_EQ(AddingEvents(), 0u) << "no link was offered";
}

}  // namespace
