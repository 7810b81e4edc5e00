// The events an entity answers through its project's subscriptions, the question it asks its
// owner for a field it does not know, refresh, and the face it shows its extensions.
#include <gtest/gtest.h>

#include "entity_post_fixture.h"
#include "framework/kx_base_field_services.h"
#include "kx/codepage.h"
#include "kx/safearray.h"
#include "support/com_text.h"
#include "support/error_text.h"

namespace {

using posttest::EntityPostTest;
using posttest::Text;

class NotifyTest : public EntityPostTest {
 protected:
  // Delivers the event to the entity and answers the delivery's result and the text after it.
  std::pair<LONG, std::u16string> Deliver(CKxBaseField& entity, LONG event, const WCHAR* text) {
    // The payload works in both directions: the entity reads the text from it and may replace it
    // with an answer. That is why the text is taken from the payload after the call and not from
    // the argument.
    CNotifyPayload payload{event, text};
    const LONG result = entity.OnNotify(payload, &ServerLink());
    return {result, Text(payload.text)};
  }
};

TEST_F(NotifyTest, AttachmentEventsSetTheAttachmentFlagAsTheServerHasIt) {
  // The flag starts as "Y" each time, so the case with text "0" is the one that shows a change.
  // For event 5 the text decides, "2" keeping the flag and "0" clearing it; event 4 leaves "Y"
  // with an empty text.
  struct Case {
    LONG event;
    const WCHAR* text;
    std::u16string flag;  // the attachment field afterwards, from "Y"
  } cases[] = {{5, u"2", u"Y"}, {5, u"0", u"N"}, {4, u"", u"Y"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    auto& entity = Stored(12, {{u"BG_ATTACHMENT", u"Y"}, {u"BG_SUMMARY", u"s"}});
    EXPECT_EQ(Deliver(entity, c.event, c.text).first, 0);
    EXPECT_EQ(Current(entity, u"BG_ATTACHMENT"), c.flag);
    // The new flag counts as the server's own value and not as an edit. Otherwise a later post
    // would send a change the user never made.
    EXPECT_FALSE(entity.IsModified());
  }
  EXPECT_EQ(Server().CallCount("GetSimpleKeyEntity"), 0u);
}

TEST_F(NotifyTest, TheAttachmentQuestionIsAnsweredFromTheAttachmentField) {
  // The letter is compared without regard to case, and an empty flag counts as no attachment.
  struct Case {
    std::u16string flag;
    std::u16string answer;
  } cases[] = {{u"Y", u"1"}, {u"y", u"1"}, {u"N", u"0"}, {u"", u"0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.flag));
    auto& entity = Stored(12, {{u"BG_ATTACHMENT", c.flag}});
    EXPECT_EQ(Deliver(entity, 6, u"?"), (std::pair<LONG, std::u16string>{0, c.answer}));
  }
  const CObjectTypeInfo* condition = Global::GetObjectTypeManager().FindByTableName(u"CONDITION");
  ASSERT_NE(condition, nullptr);
  // An entity whose table has no attachment field must still answer "0" instead of failing or
  // leaving the question mark in the text.
  auto& withoutField = Stored(5, {{u"CN_COND_ID", u"5"}}, condition);
  EXPECT_EQ(Deliver(withoutField, 6, u"?"), (std::pair<LONG, std::u16string>{0, u"0"}));
}

TEST_F(NotifyTest, OtherEventsChangeNothing) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  // A local edit is made first, so that an unknown event which dropped or reloaded values would be
  // noticed.
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"changed"));
  EXPECT_EQ(Deliver(entity, 77, u"text"), (std::pair<LONG, std::u16string>{0, u"text"}));
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"changed");
  // Refresh with the cache kept: every value forgotten.
  EXPECT_EQ(Deliver(entity, 13, u"0").first, 1);  // nothing to unlock
  EXPECT_FALSE(entity.Fields().IsLoaded(u"BG_SUMMARY"));
  EXPECT_FALSE(entity.IsModified());
}

// Answers the field question of its dependents.
class Owner : public CBase {
 public:
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    // The text is recorded before the event is looked at, so the list counts every delivery, also
    // those this class does not answer. Both outcomes return 0; only event 17 replaces the text.
    asked.push_back(Text(payload.text));
    if (payload.event != 17) return 0;
    payload.text = u"owner's value";
    return 0;
  }
  std::vector<std::u16string> asked;
};

TEST_F(NotifyTest, AFieldTheEntityDoesNotKnowIsAskedOfItsOwner) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"mine"}});
  const CBstr key = entity.GetObjectKey();
  kxtest::OutBstr value;
  // Registered without a target: nobody answers.
  ASSERT_EQ(entity.SubscribeTo(2, key, -1, CBstr()), S_OK);
  EXPECT_EQ(entity.GetFieldStringOrNotify(u"RQ_REQ_NAME", &value, nullptr, ServerLink()), E_NOTIMPL);
  // The entity's registration without a target is removed before it subscribes again under the
  // same key, this time with a target.
  project_->Unsubscribe(CEntityKey(2, key), &entity);

  Owner owner;
  // The owner registers under kind 21 and key "owner", and the entity then names exactly that pair
  // as its target. The question for an unknown field travels along this link as event 17, and the
  // text the owner puts in the payload comes back as the field's value.
  ASSERT_EQ(project_->Subscribe(CEntityKey(21, u"owner"), &owner, CEntityKey(-1, CBstr())), S_OK);
  ASSERT_EQ(entity.SubscribeTo(2, key, 21, u"owner"), S_OK);
  kxtest::OutBstr asked;
  EXPECT_EQ(entity.GetFieldStringOrNotify(u"RQ_REQ_NAME", &asked, nullptr, ServerLink()), S_OK);
  EXPECT_EQ(asked.Text(), u"owner's value");
  EXPECT_EQ(owner.asked, std::vector<std::u16string>{u"RQ_REQ_NAME"});
  // A field it knows is its own, and the same question sent to it is answered from it.
  kxtest::OutBstr own;
  EXPECT_EQ(entity.GetFieldStringOrNotify(u"BG_SUMMARY", &own, nullptr, ServerLink()), S_OK);
  EXPECT_EQ(own.Text(), u"mine");
  CBstr question(u"BG_SUMMARY");
  // This time the question comes in from outside, addressed to the entity's own key. The text goes
  // in as a field name and comes back as that field's value.
  EXPECT_EQ(project_->NotifySubscribers(2, key, 17, question, &ServerLink()), 0);
  EXPECT_EQ(Text(question), u"mine");
  // Still one question: neither the direct read of a known field nor the delivered question was
  // passed on to the owner.
  EXPECT_EQ(owner.asked.size(), 1u);
  // The owner is a local object, so its registration has to end before the test returns; otherwise
  // the project would keep an entry for an object that is gone.
  project_->Unsubscribe(CEntityKey(2, key), &entity);
  project_->Unsubscribe(CEntityKey(21, u"owner"), &owner);
}

TEST_F(NotifyTest, DependentsOfAKindHearTheEntitysEvents) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  const CBstr key = entity.GetObjectKey();
  Owner child, other;
  // Both listeners name the entity's key as their target and differ in their own kind, 7 and 8.
  // That kind is what the filtered call below selects by.
  ASSERT_EQ(project_->Subscribe(CEntityKey(7, u"c"), &child, CEntityKey(2, key)), S_OK);
  ASSERT_EQ(project_->Subscribe(CEntityKey(8, u"o"), &other, CEntityKey(2, key)), S_OK);
  CBstr text(u"news");
  entity.NotifyDependentsOfKind(30, text, 7, &ServerLink());
  EXPECT_EQ(child.asked, std::vector<std::u16string>{u"news"});
  EXPECT_TRUE(other.asked.empty());
  // Without the filter both hear the event, so the child has now heard two events and the other
  // listener one.
  entity.NotifyDependents(30, text, &ServerLink());
  EXPECT_EQ(child.asked.size(), 2u);
  EXPECT_EQ(other.asked.size(), 1u);
  project_->Unsubscribe(CEntityKey(7, u"c"), &child);
  project_->Unsubscribe(CEntityKey(8, u"o"), &other);
}

TEST_F(NotifyTest, ExtensionsSeeTheModifiedFieldsAsATableOfNamesAndValues) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}, {u"BG_STATUS", u"Open"}, {u"BG_PRIORITY", u"1"}});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_STATUS", u"Closed"));
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_PRIORITY", u"3"));
  CKxBaseFieldServices services(entity, ServerLink());
  VARIANT table;
  ASSERT_EQ(services.GetModifiedFields(&table), S_OK);
  ASSERT_EQ(table.vt, VT_ARRAY | VT_BSTR);
  ASSERT_EQ(SafeArrayGetDim(table.parray), 2u);
  LONG rows = -1, columns = -1;
  // SafeArrayGetUBound counts dimensions from 1 and gives the highest index, not the length: with
  // a lower bound of 0, an upper bound of 1 means two rows.
  SafeArrayGetUBound(table.parray, 1, &rows);
  SafeArrayGetUBound(table.parray, 2, &columns);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(columns, 1);
  // BG_PRIORITY comes first although BG_STATUS was changed first, so the rows do not follow the
  // order of the edits. The untouched BG_SUMMARY has no row.
  const std::u16string expected[2][2] = {{u"BG_PRIORITY", u"3"}, {u"BG_STATUS", u"Closed"}};
  for (LONG row = 0; row <= 1; ++row) {
    for (LONG column = 0; column <= 1; ++column) {
      LONG at[2] = {row, column};
      BSTR cell = nullptr;
      // SafeArrayGetElement hands out a copy of the string, which the caller owns apart from the
      // array.
      ASSERT_EQ(SafeArrayGetElement(table.parray, at, &cell), S_OK);
      EXPECT_EQ(kxtest::TakeText(cell), expected[row][column]);
    }
  }
  // Clearing the variant destroys the array with its strings. It has to happen before the same
  // variable receives the next table, or the first array would leak.
  VariantClear(&table);

  entity.Undo();
  // With nothing modified the result is still a two-dimensional array and not an empty variant, so
  // an extension can use the same loop over the rows: an upper bound of -1 makes it run zero
  // times.
  ASSERT_EQ(services.GetModifiedFields(&table), S_OK);
  EXPECT_EQ(SafeArrayGetDim(table.parray), 2u);
  SafeArrayGetUBound(table.parray, 1, &rows);
  EXPECT_EQ(rows, -1);  // no row
  VariantClear(&table);
  EXPECT_EQ(services.GetModifiedFields(nullptr), E_POINTER);
}

TEST_F(NotifyTest, ExtensionsFindFieldsAndTheirState) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  // The name is made known at level 1 without a value, which gives the middle state below: known
  // but not loaded.
  entity.Fields().AddName(u"BG_STATUS", 1);
  CKxBaseFieldServices services(entity, ServerLink());
  // The result has three values: 1 for a loaded field, 0 for a known field without a value, and -1
  // for an unknown name.
  struct Case {
    const WCHAR* name;
    LONG result;
    LONG level;
    std::u16string value;
  } cases[] = {{u"BG_SUMMARY", 1, 0, u"s"}, {u"BG_STATUS", 0, 1, u""}, {u"BG_NOTHING", -1, 0, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.name));
    kxtest::OutBstr value;
    // Neither start value is a possible answer, so an output left unwritten makes the comparison
    // fail.
    LONG level = -9, result = -9;
    ASSERT_EQ(services.FindField(kxtest::Bstr(c.name), &value, &level, &result), S_OK);
    EXPECT_EQ(result, c.result);
    // The level has a meaning only for a known name, so it is not checked when the result is -1.
    if (c.result >= 0) { EXPECT_EQ(level, c.level); }
    EXPECT_EQ(value.Text(), c.value);
  }
  kxtest::OutBstr loaded;
  // S_FALSE is a success code, so a caller that tests only for failure would take the missing
  // value for an empty one.
  EXPECT_EQ(services.GetLoadedFieldValue(kxtest::Bstr(u"BG_STATUS"), &loaded), S_FALSE);
  EXPECT_EQ(services.GetLoadedFieldValue(kxtest::Bstr(u"BG_SUMMARY"), &loaded), S_OK);
  EXPECT_EQ(loaded.Text(), u"s");
  VARIANT_BOOL modified = VARIANT_TRUE;
  EXPECT_EQ(services.IsFieldModified(kxtest::Bstr(u"BG_SUMMARY"), &modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  kxtest::OutBstr idText;
  EXPECT_EQ(services.GetExtensibleIdText(&idText), S_OK);
  EXPECT_EQ(idText.Text(), Text(entity.Ids().ExtensibleId()->ToString()));

  IUnknown* asked = nullptr;
  EXPECT_EQ(services.QueryInterface(KxIidOf<IKxBaseFieldServices>(), reinterpret_cast<void**>(&asked)), S_OK);
  EXPECT_EQ(asked, static_cast<IUnknown*>(&services));
  // The pointer still holds the address from the query above, so finding it null proves that a
  // refused query clears its output.
  EXPECT_EQ(services.QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&asked)), E_NOINTERFACE);
  EXPECT_EQ(asked, nullptr);
}

}  // namespace

#include "kx/clock.h"

namespace {

// Refresh drops the entity's data-cache record unless it is younger than the refresh rate (3 s):
// a record fetched for this very refresh stays for the next read.
TEST_F(NotifyTest, RefreshKeepsADataCacheRecordYoungerThanTheRefreshRate) {
  struct Case {
    ULONGLONG ageMilliseconds;
    bool kept;
  } cases[] = {{2000, true}, {4000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ageMilliseconds);
    Server().ClearCalls();
    auto& entity = Stored(12, {{u"BG_SUMMARY", u"before"}});
    const CBstr key = entity.GetObjectKey();
    // The test clock goes in before the record is cached, so the record's age is exactly the
    // amount advanced: 2000 ms lies under the 3 s rate and 4000 ms over it.
    KxInstallTestClock();
    project_->PutCachedData(u"BUG", key, CBstr(kxtest::WriteFieldRecord({{"BG_SUMMARY", "cached"}}).c_str()));
    KxAdvanceTestClock(c.ageMilliseconds);
    const HRESULT refreshed = entity.Refresh(ServerLink(), true);
    // The real clock returns before the checks, so the test clock does not stay installed if one
    // of them ends the test early.
    KxUninstallTestClock();
    EXPECT_TRUE(SUCCEEDED(refreshed));
    // The entity's own values are forgotten in both cases; the age decides only about the record
    // in the data cache.
    EXPECT_FALSE(entity.Fields().IsLoaded(u"BG_SUMMARY"));
    if (c.kept) {
      kxtest::OutBstr value;
      EXPECT_EQ(entity.GetFieldString(CBstr(u"BG_SUMMARY"), &value, nullptr, ServerLink(), true), S_OK)
          << KxToUtf8(kxtest::TakeErrorDescription());
      // The text "cached" instead of "before" shows that the value came from the kept record, and
      // the call count shows that the server was not asked.
      EXPECT_EQ(value.Text(), u"cached");
      EXPECT_EQ(Server().CallCount("GetSimpleKeyEntity"), 0u);
    } else {
      CBstr text;
      EXPECT_EQ(project_->GetCachedData(u"BUG", key, text), 1);  // gone
    }
    project_->RemoveCachedData(u"BUG", CBstr(), 0);
  }
}

}  // namespace
