// The lists of change sets (a defect's change sets, a change set's defects), the deletion of a
// change set with its defects' notifications, and a change set's entry factories: new entries,
// their post, their list and their deletion.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "link_change_fixture.h"
#include "support/error_text.h"

namespace {

using kxtest::FieldItems;
using linkchangetest::LinkChangeTest;
using linkchangetest::Listener;

// Adds to the fixture a way to reach a change set's entries and to flatten a returned list into
// ids.
class ChangeFactoryTest : public LinkChangeTest {
 protected:
  // A failing getter is recorded without ending the test, and the result is then null, which
  // callers have to check before use.
  CComPtr<IBaseFactory> Entries(IChange* change) {
    CComPtr<IDispatch> made;
    CComPtr<IBaseFactory> entries;
    EXPECT_EQ(change->get_ChangeEntryFactory(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    if (made) made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&entries));
    return entries;
  }
  // Collects the ids in list order. An item that is no object, or whose ID is not a VT_I4, is
  // skipped, so it shows up as a shorter vector in the caller's comparison.
  static std::vector<LONG> Ids(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    // A null list or a failed count gives the same empty vector as an empty list.
    if (!list || FAILED(list->get_Count(&count))) return ids;
    // Item counts from 1, so the last index equals the count.
    for (LONG index = 1; index <= count; ++index) {
      _variant_t item;
      CComPtr<IBaseField> entity;
      _variant_t id;
      if (SUCCEEDED(list->get_Item(index, &item)) && item.vt == VT_DISPATCH &&
          SUCCEEDED(item.pdispVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))) &&
          SUCCEEDED(entity->get_ID(&id)) && id.vt == VT_I4)
        ids.push_back(id.lVal);
    }
    return ids;
  }
};

TEST_F(ChangeFactoryTest, ADefectsChangeSetsAreAskedByItsIdAlone) {
  CComPtr<IBug2> bug = Defect(42);
  ASSERT_TRUE(bug);
  Server().Enqueue("GetChangeValue", Records({{15, {{"CH_DESCRIPTION", "one"}}}, {16, {{"CH_DESCRIPTION", "two"}}}}));
  CComPtr<IList> list;
  ASSERT_EQ(bug->get_ChangeLinks(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> fetches = Requests("GetChangeValue");
  ASSERT_EQ(fetches.size(), 1u);
  ASSERT_FALSE(fetches[0].empty());
  // The position matters as well as the content: IDS must be the first item, and its prefix turns
  // 42 from a change set's id into the defect whose links are wanted.
  EXPECT_EQ(fetches[0][0], (std::pair<std::string, std::string>{"IDS", "[BUGLINKS]42"}));
  // The first field set carries the links besides the table's fields; the entries' range limits it.
  EXPECT_NE(ValueOf(fetches[0], "FIELDS").find("CH_BUG_LINKS"), std::string::npos);
  EXPECT_EQ(ValueOf(fetches[0], "LIMIT"), "30");
  EXPECT_EQ(Ids(list), (std::vector<LONG>{15, 16}));
  // Ids has just read an ID from each listed entity; the count is still 1, so those reads caused
  // no further fetch.
  EXPECT_EQ(Server().CallCount("GetChangeValue"), 1u) << "the listed fields are cached";
}

TEST_F(ChangeFactoryTest, AChangeSetsDefectsAreTheDefectFactorysListOfItsLinks) {
  CComPtr<IChange> change = ChangeSet(15);
  ASSERT_TRUE(change);
  // Storing the links as a loaded value gives GetBugLinks its ids, "3,9", without a change set
  // record from the server.
  ASSERT_EQ(ChangeData(change).PutLoadedFieldValue(CBstr(u"CH_BUG_LINKS"), _variant_t(u"3,9"), ServerLink()),
            S_OK);
  // Records without fields are enough, since only the ids are compared.
  Server().Enqueue("GetBugValue", Records({{3, {}}, {9, {}}}));
  CComPtr<IList> list;
  ASSERT_EQ(change->GetBugLinks(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> fetches = Requests("GetBugValue");
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(ValueOf(fetches[0], "IDS"), "3,9");
  EXPECT_EQ(Ids(list), (std::vector<LONG>{3, 9}));
}

TEST_F(ChangeFactoryTest, ARemovedChangeSetTellsItsDefectsWhoReadTheirChangeFlagAgain) {
  CComPtr<IBug2> four = Defect(4);
  ASSERT_TRUE(four);
  // The loaded "Y" differs from the "N" served later, so the final answer can only come from a new
  // read.
  ASSERT_EQ(Data(four).PutLoadedFieldValue(CBstr(u"BG_HAS_CHANGE"), _variant_t(u"Y"), ServerLink()), S_OK);
  Listener six;
  six.answer = -1;  // a refusal does not fail the removal: the server deleted already
  // Defect 4 is a real cached object and defect 6 a listener, so one removal shows both the effect
  // on a defect and the raw event it is sent.
  Listen(six, 2, u"BUG", 6);
  CComPtr<IBaseFactory> changes = Changes();
  ASSERT_TRUE(changes);
  // The defects to tell come from the server's answer: DATA holds a second field record nested as
  // text, here with BUGLINKS "4,6".
  const std::string data = kxtest::WriteFieldRecord({{"BUGLINKS", "4,6"}});
  Server().Enqueue("DeleteChange", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "15"}, {"DATA", data}})));
  EXPECT_EQ(changes->RemoveItem(_variant_t(LONG{15})), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> sent = Requests("DeleteChange");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (FieldItems{{"IDS", "15"}}));
  // Exactly one event 2 with an empty text, unlike the notifications of a post, which carry the
  // change set's id.
  EXPECT_EQ(six.heard, (std::vector<std::pair<LONG, std::u16string>>{{2, u""}}));

  // The removal itself reads no defect; the fetch waits until the flag is asked for.
  EXPECT_EQ(Server().CallCount("GetBugValue"), 0u);
  const kxtest::WireAnswer stored = Records({{4, {{"BG_HAS_CHANGE", "N"}}}});
  Server().SetCallHandler("GetBugValue", [stored](const kxtest::ServerCall&) { return stored; });
  // Starts at the opposite of the expected value, so a getter that leaves it untouched fails the
  // check.
  VARIANT_BOOL has = VARIANT_TRUE;
  ASSERT_EQ(four->get_HasChange(&has), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_GE(Server().CallCount("GetBugValue"), 1u) << "the flag is read again";
}

TEST_F(ChangeFactoryTest, AChangeSetsEntriesCarryItsIdThroughTheirPostListAndDeletion) {
  CComPtr<IChange> change = ChangeSet(15);
  ASSERT_TRUE(change);
  CComPtr<IBaseFactory> entries = Entries(change);
  ASSERT_TRUE(entries);
  CComPtr<IBaseFactory> again = Entries(change);
  // Both factories are still held here, so different identities cannot come from a freed address
  // being used again.
  EXPECT_NE(Identity(entries), Identity(again)) << "a new factory on every call";
  EXPECT_EQ(change->get_ChangeEntryFactory(nullptr), E_POINTER);

  VARIANT none;
  // VT_NULL has no payload, so the type is the one member that needs a value.
  none.vt = VT_NULL;
  CComPtr<IDispatch> item;
  ASSERT_EQ(entries->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IChangeEntry> entry;
  ASSERT_EQ(item->QueryInterface(KxIidOf<IChangeEntry>(), reinterpret_cast<void**>(&entry)), S_OK);
  EXPECT_EQ(FieldText(entry, u"CE_CHANGE_ID"), u"15");
  // The temporary identity reference ends with this statement; the raw pointer stays valid because
  // entry holds the object.
  auto* object = dynamic_cast<CChangeEntry*>(Identity(entry).p);
  ASSERT_NE(object, nullptr);
  // The owner's id is part of a new entry from the start but must not count as a user's change.
  EXPECT_FALSE(Modified(*object->Data(), u"CE_CHANGE_ID"));

  ASSERT_EQ(entry->put_WorkingVersion(CComBSTR(u"1.2")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The server gives the new entry its id, 100, which the list and the deletion below use again.
  Server().Enqueue("PostChangeEntry", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "100"}})));
  ASSERT_EQ(entry->Post(), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> posts = Requests("PostChangeEntry");
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_GE(posts[0].size(), 2u);
  // The owner's id comes ahead of METHOD, so the order of the items is part of the check.
  EXPECT_EQ(posts[0][0], (std::pair<std::string, std::string>{"CHANGE_ID", "15"}));
  EXPECT_EQ(posts[0][1], (std::pair<std::string, std::string>{"METHOD", "CREATE"}));

  Server().Enqueue("GetChangeEntryValue", Records({{100, {{"CE_FILE_NAME", "a.c"}}}}));
  CComPtr<IList> list;
  ASSERT_EQ(entries->NewList(CComBSTR(u""), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> fetches = Requests("GetChangeEntryValue");
  ASSERT_EQ(fetches.size(), 1u);
  // With exactly four items, the owner is named by OWNER_ID alone and the empty filter stays an
  // empty IDS.
  ASSERT_EQ(fetches[0].size(), 4u);
  EXPECT_EQ(fetches[0][0], (std::pair<std::string, std::string>{"IDS", ""}));
  EXPECT_EQ(fetches[0][1], (std::pair<std::string, std::string>{"OWNER_ID", "15"}));
  EXPECT_EQ(fetches[0][2].first, "FIELDS");
  EXPECT_EQ(fetches[0][3], (std::pair<std::string, std::string>{"LIMIT", "30"}));
  EXPECT_EQ(Ids(list), (std::vector<LONG>{100}));

  Server().Enqueue("DeleteChangeEntry", kxtest::TextAnswer(kxtest::WriteFieldRecord({{"IDS", "100"}})));
  EXPECT_EQ(entries->RemoveItem(_variant_t(LONG{100})), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> deletions = Requests("DeleteChangeEntry");
  ASSERT_EQ(deletions.size(), 1u);
  // The deletion names the owner too, under CHANGE_ID as in the post, not OWNER_ID as in the list.
  EXPECT_EQ(deletions[0], (FieldItems{{"IDS", "100"}, {"CHANGE_ID", "15"}}));
}

TEST_F(ChangeFactoryTest, AFailedDeletionIsTheServersError) {
  CComPtr<IBaseFactory> changes = Changes();
  ASSERT_TRUE(changes);
  // The code is above the largest int32_t, so it is written unsigned and cast; the same bits must
  // come back as the HRESULT.
  Server().Enqueue("DeleteChange", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040405u), "Locked.")}});
  EXPECT_EQ(changes->RemoveItem(_variant_t(LONG{15})), static_cast<HRESULT>(0x80040405u));
  // The server's text has to be found somewhere in the description, which may hold more around it.
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"Locked."), std::u16string::npos);
}

}  // namespace
