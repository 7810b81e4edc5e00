// The post record of the simple-key kinds against the loopback server: a new entity sends its
// table, its owner key and its key items (and those fields not again among its new values); a
// stored one its table only; the server's failure is the post's.
#include <gtest/gtest.h>

#include <functional>

#include "kinds_fixture.h"
#include "kx/codepage.h"
#include "support/error_text.h"

namespace kindtest {
namespace {

// Posts entities of the simple-key kinds to the loopback server and compares the record it
// received. An answer for PostSimpleKeyEntity has to be queued before Post is called; afterwards
// Posted() gives the items sent and ValueOf() picks one of them by name. NEW_VALUES is itself a
// field record inside that record, so Items() unpacks it into one line of text. The last test
// needs no server and asks the kinds directly for the key records behind those posts.
kxtest::WireAnswer PostReply(const kxtest::FieldItems& items) {
  return kxtest::TextAnswer(kxtest::WriteFieldRecord(items));
}

// A record's items as "NAME=value;...".
std::string Items(const std::string& record) {
  if (record == "<absent>") return record;
  std::string out;
  for (const auto& [name, value] : kxtest::ReadFieldRecord(record)) out += (out.empty() ? "" : ";") + name + "=" + value;
  return out;
}

class SimpleKeyPostTest : public KindsTest {};

TEST_F(SimpleKeyPostTest, ANewEntityPostsItsTableItsOwnerAndItsKeyItemsOnce) {
  struct Case {
    const char* name;
    std::function<CKxBaseField&()> make;  // a new entity with its owner id and values set
    kxtest::FieldItems leading;           // the items before METHOD, in order
    std::string newValues;
  } cases[] = {
      {"owned page: owner id only",
       [&]() -> CKxBaseField& {
         // DP_NAME is no key item and travels in NEW_VALUES. DP_FOLDER_ID goes out under the name
         // OWNER_ID and is not repeated there.
         auto& page = Make<PageData>(u"DASHBOARD_PAGES", 0, true, {u"DP_NAME", u"DP_FOLDER_ID"}, script_);
         EXPECT_EQ(page.InitNewItem(_variant_t(12), ServerLink()), S_OK);
         EXPECT_EQ(page.PutFieldString(u"DP_NAME", u"Overview", ItemOf(page), ServerLink()), S_OK);
         return page;
       },
       {{"TABLE_NAME", "DASHBOARD_PAGES"}, {"OWNER_ID", "12"}},
       "DP_NAME=Overview"},
      {"child folder: name and owner id",
       [&]() -> CKxBaseField& {
         // Both fields set are key fields, so nothing is left for NEW_VALUES and the item is
         // missing altogether, not sent empty.
         auto& folder = Make<FolderData>(u"ALL_LISTS", 0, true, {u"AL_DESCRIPTION", u"AL_FATHER_ID"}, script_);
         EXPECT_EQ(folder.InitNewItem(_variant_t(5), ServerLink()), S_OK);
         EXPECT_EQ(folder.PutFieldString(u"AL_DESCRIPTION", u"Docs", ItemOf(folder), ServerLink()), S_OK);
         return folder;
       },
       {{"TABLE_NAME", "ALL_LISTS"}, {"AL_DESCRIPTION", "Docs"}, {"OWNER_ID", "5"}},
       "<absent>"},
      {"dependent criterion: owner id and owner type",
       [&]() -> CKxBaseField& {
         // The OWNER_TYPE item gets its REQ from the owner table set here; no test line writes
         // TCR_OWNER_TYPE itself.
         auto& criterion = Make<CriterionData>(u"TEST_CRITERIA", 0, true,
                                               {u"TCR_NAME", u"TCR_OWNER_ID", u"TCR_OWNER_TYPE"}, true);
         criterion.SetOwnerTableFromObject(u"REQ");
         EXPECT_EQ(criterion.InitNewItem(_variant_t(44), ServerLink()), S_OK);
         EXPECT_EQ(criterion.PutFieldString(u"TCR_NAME", u"Fast", ItemOf(criterion), ServerLink()), S_OK);
         return criterion;
       },
       {{"TABLE_NAME", "TEST_CRITERIA"}, {"OWNER_ID", "44"}, {"OWNER_TYPE", "REQ"}},
       "TCR_NAME=Fast"},
      {"public entity key: resource type and owner id",
       [&]() -> CKxBaseField& {
         // The resource type is a key item under its own field name. Its value BUG comes from
         // PutFieldString, and no OWNER_TYPE item is sent although an owner table is set.
         auto& key = Make<PublicKeyData>(u"PUBLIC_ENTITY_KEYS", 0, true, {u"PEK_RESOURCE_TYPE", u"PEK_OWNER_ID"});
         key.SetOwnerTableFromObject(u"BUG");
         EXPECT_EQ(key.InitNewItem(_variant_t(9), ServerLink()), S_OK);
         EXPECT_EQ(key.PutFieldString(u"PEK_RESOURCE_TYPE", u"BUG", ItemOf(key), ServerLink()), S_OK);
         return key;
       },
       {{"TABLE_NAME", "PUBLIC_ENTITY_KEYS"}, {"PEK_RESOURCE_TYPE", "BUG"}, {"OWNER_ID", "9"}},
       "<absent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls recorded for the case before must not be taken for this one's post.
    Server().ClearCalls();
    CKxBaseField& entity = c.make();
    Server().Enqueue("PostSimpleKeyEntity", PostReply({{"ID", "31"}}));
    ASSERT_EQ(entity.Post(ItemOf(entity), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const kxtest::FieldItems sent = Posted();
    // There has to be at least one item after the leading ones, or the index used for METHOD below
    // would run past the end.
    ASSERT_GT(sent.size(), c.leading.size());
    // Comparing the prefix as a whole fixes the order of the items as well as their values.
    EXPECT_EQ(kxtest::FieldItems(sent.begin(), sent.begin() + static_cast<long>(c.leading.size())), c.leading);
    EXPECT_EQ(sent[c.leading.size()].first, "METHOD");
    EXPECT_EQ(ValueOf(sent, "METHOD"), "CREATE");
    EXPECT_EQ(Items(ValueOf(sent, "NEW_VALUES")), c.newValues);
  }
}

TEST_F(SimpleKeyPostTest, AStoredEntityPostsItsTableAndNoKeyItems) {
  // The id 31 with false for new makes this a stored folder, so the post has to be an update of
  // that id.
  auto& folder = Make<FolderData>(u"ALL_LISTS", 31, false, {u"AL_DESCRIPTION", u"AL_FATHER_ID"}, script_);
  folder.Fields().StoreServerValue(u"AL_DESCRIPTION", u"Docs");
  folder.Fields().StoreServerValue(u"AL_FATHER_ID", u"5");
  // SetValue makes this a pending change on top of the server's value; the father id is left
  // untouched and so is not sent.
  ASSERT_TRUE(folder.Fields().SetValue(u"AL_DESCRIPTION", u"Papers"));
  Server().Enqueue("PostSimpleKeyEntity", PostReply({}));
  ASSERT_EQ(folder.Post(ItemOf(folder), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const kxtest::FieldItems sent = Posted();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), (std::pair<std::string, std::string>("TABLE_NAME", "ALL_LISTS")));
  EXPECT_EQ(ValueOf(sent, "METHOD"), "POST");
  EXPECT_EQ(ValueOf(sent, "ID"), "31");
  EXPECT_EQ(ValueOf(sent, "OWNER_ID"), "<absent>");
  // In a stored entity a changed key field does travel in NEW_VALUES, whereas a new folder sends
  // AL_DESCRIPTION as a leading key item instead.
  EXPECT_EQ(Items(ValueOf(sent, "NEW_VALUES")), "AL_DESCRIPTION=Papers");
}

TEST_F(SimpleKeyPostTest, TheServersFailureIsThePostsAndTheEntityStaysNew) {
  auto& page = Make<PageData>(u"DASHBOARD_PAGES", 0, true, {u"DP_NAME", u"DP_FOLDER_ID"}, script_);
  ASSERT_EQ(page.InitNewItem(_variant_t(12), ServerLink()), S_OK);
  Server().Enqueue("PostSimpleKeyEntity",
                   {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040666u), "Folder is gone", "gone")}});
  EXPECT_EQ(page.Post(ItemOf(page), ServerLink()), static_cast<HRESULT>(0x80040666u));
  // Starts as false so that the true expected below must have been written by the call.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  EXPECT_EQ(page.get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_TRUE);
}

TEST_F(SimpleKeyPostTest, TheKeyRecordsOfTheKinds) {
  // The field lists are empty on purpose: the key records depend on the kind of the entity and not
  // on the fields it holds.
  auto& page = Make<PageData>(u"DASHBOARD_PAGES", 1, false, {}, script_);
  auto& folder = Make<FolderData>(u"ALL_LISTS", 2, false, {}, script_);
  auto& plain = Make<CriterionData>(u"TEST_CRITERIA", 3, false, {}, false);
  auto& typed = Make<CriterionData>(u"TEST_CRITERIA", 4, false, {}, true);
  auto& key = Make<PublicKeyData>(u"PUBLIC_ENTITY_KEYS", 5, false, {});
  struct Case {
    const char* name;
    CKxBaseSimpleKeyField& entity;
    std::vector<std::u16string> key;
    // Each pair is the entity's field and the item name it is posted under, so DP_FOLDER_ID goes
    // out as OWNER_ID.
    std::vector<std::pair<std::u16string, std::u16string>> ownerKey;
  } cases[] = {
      {"owned", page, {}, {{u"DP_FOLDER_ID", u"OWNER_ID"}}},
      {"child", folder, {u"AL_DESCRIPTION"}, {{u"AL_FATHER_ID", u"OWNER_ID"}}},
      {"dependent without owner-type field", plain, {}, {{u"TCR_OWNER_ID", u"OWNER_ID"}}},
      {"dependent with owner-type field", typed, {}, {{u"TCR_OWNER_ID", u"OWNER_ID"}, {u"TCR_OWNER_TYPE", u"OWNER_TYPE"}}},
      {"public entity key", key, {u"PEK_RESOURCE_TYPE"}, {{u"PEK_OWNER_ID", u"OWNER_ID"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The records start with a stale entry, so a builder that appended without clearing would
    // fail. This matters most for the kinds whose key record has to come back empty.
    CKeyRecord keyRecord{CBstr(u"stale")};
    COwnerKeyRecord ownerRecord{{CBstr(u"stale"), CBstr(u"stale")}};
    ASSERT_EQ(c.entity.BuildKeyRecord(keyRecord), S_OK);
    ASSERT_EQ(c.entity.BuildOwnerKeyRecord(ownerRecord), S_OK);
    std::vector<std::u16string> names;
    for (const CBstr& name : keyRecord) names.emplace_back(name.GetString());
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    for (const auto& [field, item] : ownerRecord) pairs.emplace_back(field.GetString(), item.GetString());
    EXPECT_EQ(names, c.key);
    EXPECT_EQ(pairs, c.ownerKey);
  }
}

}  // namespace
}  // namespace kindtest
