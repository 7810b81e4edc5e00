// Change sets: the pending defect links (their cancelling, their post alone or with fields, the
// defects told afterwards and the links read again), a deleted defect's notification, the refused
// field, new change sets, the AutoGetLinks flag and the refresh that drops pending links.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link_change_fixture.h"
#include "runtime/strings/bstr_text.h"
#include "support/error_text.h"

namespace {

using kxtest::FieldItems;
using linkchangetest::LinkChangeTest;
using linkchangetest::Listener;

using Heard = std::vector<std::pair<LONG, std::u16string>>;

// Adds the two inputs these tests vary: the links a change set has loaded, and the notification
// that one of its defects is gone.
class ChangeTest : public LinkChangeTest {
 protected:
  // Stores the links as if the server had sent them, so the field is not modified and needs no
  // fetch. A failed ASSERT leaves only this helper, not the calling test.
  void LoadLinks(IChange* change, const WCHAR* links) {
    ASSERT_EQ(ChangeData(change).PutLoadedFieldValue(CBstr(u"CH_BUG_LINKS"), _variant_t(links), ServerLink()),
              S_OK);
  }
  // Delivers event 2 with the text to change set `id` as a deleted defect's factory does.
  LONG Tell(LONG id, const WCHAR* text) {
    CBstr told(text);
    CRemApiLinkXPtr link = ServerLink();
    // 15 is the type code of change sets, whatever their id: Tell(50, ...) passes 15 as well and
    // puts 50 into the key text.
    return project_->NotifySubscribers(15, CBstr(KeyOf(u"CHANGE", id).c_str()), 2, told, &link);
  }
};

TEST_F(ChangeTest, PendingLinksCancelEachOtherAndRepeatingOneChangesNothing) {
  CComPtr<IChange> change = ChangeSet(15);
  ASSERT_TRUE(change);
  CKxBaseChange& data = ChangeData(change);
  // Each call first cancels its opposite. Adding 5 twice gives S_OK, then S_FALSE with the set
  // still {5}; removing 5 then empties the additions and queues no removal.
  EXPECT_EQ(change->AddBugLink(5), S_OK);
  EXPECT_EQ(change->AddBugLink(5), S_FALSE);
  EXPECT_EQ(data.PendingAdditions(), (std::set<LONG>{5}));
  EXPECT_EQ(change->RemoveBugLink(5), S_OK);
  EXPECT_TRUE(data.PendingAdditions().empty());
  EXPECT_TRUE(data.PendingRemovals().empty());
  // The mirror case: 6 is queued for removal, the repeat is S_FALSE, and adding 6 only takes the
  // removal back, so both sets end empty.
  EXPECT_EQ(change->RemoveBugLink(6), S_OK);
  EXPECT_EQ(change->RemoveBugLink(6), S_FALSE);
  EXPECT_EQ(change->AddBugLink(6), S_OK);
  EXPECT_TRUE(data.PendingRemovals().empty());
  EXPECT_TRUE(data.PendingAdditions().empty());

  // With nothing pending a post carries only its fields.
  const kxtest::WireAnswer stored = Records({{15, {{"CH_DESCRIPTION", "old text"}}}});
  // A standing answer serves however many reads the put and the post make.
  Server().SetCallHandler("GetChangeValue", [stored](const kxtest::ServerCall&) { return stored; });
  ASSERT_EQ(change->put_Description(CComBSTR(u"new text")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  Server().Enqueue("PostChange", kxtest::TextAnswer(""));
  ASSERT_EQ(change->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostChange");
  ASSERT_EQ(posts.size(), 1u);
  // ValueOf gives "<absent>" for an item that is not in the request, so this tells a left-out
  // ADD_LINK from one sent empty.
  EXPECT_EQ(ValueOf(posts[0], "ADD_LINK"), "<absent>");
  EXPECT_EQ(ValueOf(posts[0], "DEL_LINK"), "<absent>");
  // The changed fields travel as a nested record inside NEW_VALUES, which has to be parsed before
  // the field can be looked up.
  EXPECT_EQ(ValueOf(kxtest::ReadFieldRecord(ValueOf(posts[0], "NEW_VALUES")), "CH_DESCRIPTION"), "new text");
}

TEST_F(ChangeTest, PendingLinksAlonePostTheStoredChangeSetThenTheDefectsHearAndTheLinksAreReadAgain) {
  CComPtr<IChange> change = ChangeSet(15);
  ASSERT_TRUE(change);
  LoadLinks(change, u"12");
  Listener three, nine, twelve;
  Listen(three, 2, u"BUG", 3);
  Listen(nine, 2, u"BUG", 9);
  Listen(twelve, 2, u"BUG", 12);
  // 9 is added before 3, yet the request below says "3,9": the pending ids sit in an ordered set
  // and go out ascending, not in call order.
  ASSERT_EQ(change->AddBugLink(9), S_OK);
  ASSERT_EQ(change->AddBugLink(3), S_OK);
  ASSERT_EQ(change->RemoveBugLink(12), S_OK);
  VARIANT_BOOL modified = VARIANT_FALSE;
  ASSERT_EQ(change->get_Modified(&modified), S_OK);
  // Pending links do not count for the Modified property, and still the post below must send them.
  EXPECT_EQ(modified, VARIANT_FALSE) << "no field changed";

  Server().Enqueue("PostChange", kxtest::TextAnswer(""));
  ASSERT_EQ(change->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostChange");
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_GE(posts[0].size(), 4u);
  // Only the first four items and their order are fixed here; whatever follows them is not
  // compared.
  EXPECT_EQ(FieldItems(posts[0].begin(), posts[0].begin() + 4),
            (FieldItems{{"ADD_LINK", "3,9"}, {"DEL_LINK", "12"}, {"METHOD", "POST"}, {"ID", "15"}}));
  // An added link is told as event 1 and a removed one as event 2, each with the change set's id
  // as text. Each defect hears exactly one event.
  EXPECT_EQ(three.heard, (Heard{{1, u"15"}}));
  EXPECT_EQ(nine.heard, (Heard{{1, u"15"}}));
  EXPECT_EQ(twelve.heard, (Heard{{2, u"15"}}));
  EXPECT_TRUE(ChangeData(change).PendingAdditions().empty());
  EXPECT_TRUE(ChangeData(change).PendingRemovals().empty());

  // The post drops the loaded "12" but does not fetch the new links; the first read of them does.
  // The count is taken before that read for this reason.
  EXPECT_EQ(Server().CallCount("GetChangeValue"), 0u);
  const kxtest::WireAnswer stored = Records({{15, {{"CH_BUG_LINKS", "3,9"}}}});
  Server().SetCallHandler("GetChangeValue", [stored](const kxtest::ServerCall&) { return stored; });
  CComBSTR links;
  ASSERT_EQ(change->get_Links(&links), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(std::u16string(links), u"3,9");
  EXPECT_GE(Server().CallCount("GetChangeValue"), 1u) << "the links are read again";
  // Nothing left: the next post sends nothing.
  EXPECT_EQ(change->Post(), S_FALSE);
  EXPECT_EQ(Server().CallCount("PostChange"), 1u);
}

TEST_F(ChangeTest, ADeletedDefectLeavesTheLoadedLinksAndThePendingSets) {
  // Each row is the loaded links, the notification's text and the links left. In "7,7" only one of
  // the two goes, the prefix is matched with its case so "[bug]7" removes nothing, and an id that
  // is not linked changes nothing.
  const struct {
    const WCHAR* loaded;
    const WCHAR* text;
    const WCHAR* left;
  } cases[] = {
      {u"3,7,9", u"[BUG]7", u"3,9"},
      {u"7,7", u"[BUG]7", u"7"},
      {u"3,7,9", u"[bug]7", u"3,7,9"},
      {u"3,9", u"[BUG]7", u"3,9"},
  };
  LONG id = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.loaded) + " " + KxToUtf8(c.text));
    // A new id per row, 41 to 44, keeps one row's links out of the next row's cached change set.
    CComPtr<IChange> change = ChangeSet(++id);
    ASSERT_TRUE(change);
    LoadLinks(change, c.loaded);
    EXPECT_GE(Tell(id, c.text), 0);
    CComBSTR links;
    ASSERT_EQ(change->get_Links(&links), S_OK);
    const CBstr left = KxBstrText(links);
    // An empty text is replaced by a literal, so std::u16string is not built from a null pointer.
    EXPECT_EQ(std::u16string(left.IsEmpty() ? u"" : left.GetString()), c.left);
    // The links were shortened in the loaded value itself, so a later post does not see them as a
    // user's edit.
    EXPECT_FALSE(Modified(ChangeData(change), u"CH_BUG_LINKS"));
  }
  // The deleted defect leaves the pending sets too, the other case's text leaves them alone.
  CComPtr<IChange> change = ChangeSet(50);
  ASSERT_TRUE(change);
  LoadLinks(change, u"3");
  // 7 waits as an addition and 8 as a removal, so the two matching notifications below cover one
  // pending set each.
  ASSERT_EQ(change->AddBugLink(7), S_OK);
  ASSERT_EQ(change->RemoveBugLink(8), S_OK);
  Tell(50, u"[bug]7");
  EXPECT_EQ(ChangeData(change).PendingAdditions(), (std::set<LONG>{7}));
  Tell(50, u"[BUG]7");
  Tell(50, u"[BUG]8");
  EXPECT_TRUE(ChangeData(change).PendingAdditions().empty());
  EXPECT_TRUE(ChangeData(change).PendingRemovals().empty());
  // Everything above worked on loaded values; no notification made a change set read itself again.
  EXPECT_EQ(Server().CallCount("GetChangeValue"), 0u);
}

TEST_F(ChangeTest, TheLinksFieldIsTheServersInAnyCase) {
  CComPtr<IChange> change = ChangeSet(15);
  ASSERT_TRUE(change);
  // Both spellings must be refused, or a lower-case name would get round the rule.
  for (const WCHAR* name : {u"CH_BUG_LINKS", u"ch_bug_links"}) {
    EXPECT_EQ(change->put_Field(CComBSTR(name), _variant_t(u"1,2")), static_cast<HRESULT>(0x80040518u));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"This field cannot be changed directly by user");
  }
  EXPECT_FALSE(Modified(ChangeData(change), u"CH_BUG_LINKS"));
}

TEST_F(ChangeTest, OnlyNullAddsAChangeSetWhichIsNew) {
  CComPtr<IBaseFactory> changes = Changes();
  ASSERT_TRUE(changes);
  CComPtr<IDispatch> item;
  EXPECT_EQ(changes->AddItem(_variant_t(u"x"), &item), E_INVALIDARG);
  // Even a number, which could pass for an id, is refused: the server assigns ids.
  EXPECT_EQ(changes->AddItem(_variant_t(LONG{3}), &item), E_INVALIDARG);
  EXPECT_FALSE(item);
  VARIANT none;
  none.vt = VT_NULL;
  EXPECT_EQ(changes->AddItem(none, nullptr), E_POINTER);
  ASSERT_EQ(changes->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IChange> change;
  ASSERT_EQ(item->QueryInterface(KxIidOf<IChange>(), reinterpret_cast<void**>(&change)), S_OK);
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  ASSERT_EQ(change->get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_TRUE);
  // One event for five calls so far: the refused arguments and the null result pointer are
  // rejected before the handler is asked.
  EXPECT_EQ(events_.events, (std::vector<std::u16string>{u"OnAddingItem CHANGE"}));

  events_.adding = VARIANT_FALSE;
  // Cleared so that the last check shows that the vetoed call returned nothing, not the item of
  // the earlier call.
  item = nullptr;
  EXPECT_EQ(changes->AddItem(none, &item), static_cast<HRESULT>(0x80040708u));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
  EXPECT_FALSE(item);
}

TEST_F(ChangeTest, AutoGetLinksIsTrueForAnyNonZeroValueAndARefreshDropsPendingLinks) {
  CComPtr<IChange> change = ChangeSet(15);
  ASSERT_TRUE(change);
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(change->get_AutoGetLinks(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE) << "true until put";
  // The zeros in between make each true a real change from false. 5 must read back as
  // VARIANT_TRUE, not as 5.
  for (const auto& [given, read] : std::vector<std::pair<VARIANT_BOOL, VARIANT_BOOL>>{
           {0, VARIANT_FALSE}, {5, VARIANT_TRUE}, {0, VARIANT_FALSE}, {VARIANT_TRUE, VARIANT_TRUE}}) {
    ASSERT_EQ(change->put_AutoGetLinks(given), S_OK);
    ASSERT_EQ(change->get_AutoGetLinks(&flag), S_OK);
    EXPECT_EQ(flag, read) << given;
  }
  EXPECT_EQ(change->get_AutoGetLinks(nullptr), E_POINTER);

  // One id in each set, so the refresh has to clear both.
  ASSERT_EQ(change->AddBugLink(4), S_OK);
  ASSERT_EQ(change->RemoveBugLink(5), S_OK);
  ASSERT_TRUE(SUCCEEDED(change->Refresh())) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_TRUE(ChangeData(change).PendingAdditions().empty());
  EXPECT_TRUE(ChangeData(change).PendingRemovals().empty());
  EXPECT_EQ(change->Post(), S_FALSE) << "nothing left to post";
  EXPECT_EQ(Server().CallCount("PostChange"), 0u);
}

TEST_F(ChangeTest, APendingLinkKeepsTheChangeSetInTheObjectCache) {
  CComPtr<IChange> change = ChangeSet(15);
  ASSERT_TRUE(change);
  CKxBaseChange& data = ChangeData(change);
  // data is a plain reference into the object, valid while change is held.
  EXPECT_FALSE(data.HasUnsavedChanges());
  ASSERT_EQ(change->AddBugLink(4), S_OK);
  EXPECT_TRUE(data.HasUnsavedChanges());
  // The data object counts a pending link as a modification, although the Modified property of the
  // change set does not.
  EXPECT_TRUE(data.IsModified());
  ASSERT_EQ(change->RemoveBugLink(4), S_OK);
  // The removal cancels the addition, so nothing is left to lose and both answers return to false.
  EXPECT_FALSE(data.HasUnsavedChanges());
  EXPECT_FALSE(data.IsModified());
}

}  // namespace
