// Loading field values: the page fetch that fills the data cache for the neighbourhood, the second
// fetch for missing names, a reply without the entity, virtual entities and hidden fields.
#include "entity_fields_fixture.h"

namespace fieldvalues {
namespace {

using kxtest::FieldItems;

// A comma goes in front of every id but the first, because the text is empty only before the first
// append: IdsFrom(130, 132) gives "130,131,132". A first id above the last gives an empty text.
std::string IdsFrom(LONG first, LONG last) {
  std::string text;
  for (LONG id = first; id <= last; ++id) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

class FieldLoadTest : public EntityFieldsTest {};

TEST_F(FieldLoadTest, OneFetchLoadsTheWholePageOfTheNeighbourhood) {
  // Ids 100..144; the entity is at position 31, the BUG type fetches 30 at a time: page 30..44.
  std::vector<_variant_t> ids;
  for (LONG id = 100; id < 145; ++id) ids.emplace_back(id);
  std::vector<std::pair<LONG, FieldItems>> page;
  // Position 31 falls in the second block of 30, which starts at position 30. The list of 45 ids
  // ends before that block is full, so the reply holds 15 records, ids 130 to 144.
  for (LONG id = 130; id < 145; ++id) page.push_back({id, {{"BG_SUMMARY", "s" + std::to_string(id)}, {"BG_STATUS", "New"}}});
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(Reply(page)));

  auto& entity = Entity(u"BUG", 131, false, {u"BG_SUMMARY", u"BG_STATUS"});
  ASSERT_EQ(entity._SetNeighborhood_(ids.data(), static_cast<LONG>(ids.size()), 31), S_OK);
  EXPECT_EQ(Read(entity, ServerLink(), u"BG_SUMMARY"), u"s131");

  const FieldItems sent = Sent();
  // Only the ids of the page are sent, not all 45. Both field names go along although a single one
  // was read, so one request serves later reads of the other too.
  const FieldItems expected = {{"IDS", IdsFrom(130, 144)},
                               {"FIELDS", "BG_SUMMARY,BG_STATUS"},
                               {"NEW", "0"},
                               {"INCLUDE_RELATED_DATA", ""}};
  EXPECT_EQ(sent, expected);

  // These are the first, an inner and the last id of the page. The position passed below is the id
  // minus 100, so 144 sits at position 44. No further answer is queued, so a read that went to the
  // server would show in the count of fetches.
  for (LONG id : {130L, 140L, 144L}) {
    auto& neighbour = Entity(u"BUG", id, false, {u"BG_SUMMARY", u"BG_STATUS"});
    ASSERT_EQ(neighbour._SetNeighborhood_(ids.data(), static_cast<LONG>(ids.size()), id - 100), S_OK);
    EXPECT_EQ(Read(neighbour, ServerLink(), u"BG_SUMMARY"), u"s" + std::u16string(CBstr(static_cast<int>(id)).GetString()));
  }
  EXPECT_EQ(Fetches(), 1u) << "the page's other entities load from the data cache";
}

TEST_F(FieldLoadTest, EntitiesOfOnePageShareItsIdsAndAnotherPageOrOtherIdsGetTheirOwn) {
  std::vector<_variant_t> ids;
  for (LONG id = 100; id < 145; ++id) ids.emplace_back(id);
  // The address of the entity's page is returned, not a copy, so the comparisons below test
  // whether two entities share one list object; lists with equal contents would not be enough.
  const auto set = [&](kxtest::SimpleKeyEntityData& entity, std::vector<_variant_t>& from, LONG position) {
    EXPECT_EQ(entity._SetNeighborhood_(from.data(), static_cast<LONG>(from.size()), position), S_OK);
    return &entity.Neighborhood();
  };
  auto& first = Entity(u"BUG", 100, false, {u"BG_SUMMARY"});
  auto& second = Entity(u"BUG", 129, false, {u"BG_SUMMARY"});
  auto& third = Entity(u"BUG", 130, false, {u"BG_SUMMARY"});
  auto& fourth = Entity(u"BUG", 101, false, {u"BG_SUMMARY"});
  const auto* page = set(first, ids, 0);
  // Position 29 is the last of the first page and position 30 opens the next, so these two calls
  // check both sides of the page boundary.
  EXPECT_EQ(set(second, ids, 29), page);
  EXPECT_NE(set(third, ids, 30), page);  // the next page
  ASSERT_EQ(third.Neighborhood().size(), 15u);
  EXPECT_EQ(third.Neighborhood().front().lVal, 130);
  // The same positions of other ids: a page of their own, the first entity's unchanged.
  std::vector<_variant_t> others(ids);
  // A single id differs, and it lies inside the page 0..29. A page looked up by its positions
  // alone, or by the entity's own id, would wrongly be shared here.
  others[5] = _variant_t(999L);
  EXPECT_NE(set(fourth, others, 1), page);
  ASSERT_EQ(first.Neighborhood().size(), 30u);
  EXPECT_EQ(first.Neighborhood()[5].lVal, 105);
  EXPECT_EQ(fourth.Neighborhood()[5].lVal, 999);
}

TEST_F(FieldLoadTest, NamesMissingFromTheFirstReplyAreAskedOnceMoreAndStayUnloaded) {
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(Reply({{7, {{"BG_SUMMARY", "first"}}}})));
  // The second reply does contain record 7, only without fields. That separates a name the server
  // does not supply, which leaves the read successful, from a missing entity, which fails it.
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(Reply({{7, {}}})));
  auto& entity = Entity(u"BUG", 7, false, {u"BG_SUMMARY", u"BG_STATUS"});

  EXPECT_EQ(Read(entity, ServerLink(), u"BG_SUMMARY"), u"first");
  ASSERT_EQ(Fetches(), 2u);
  // The second request names just the field still missing. Were BG_SUMMARY asked again, the value
  // already loaded would be fetched twice.
  EXPECT_EQ(Sent(1), (FieldItems{{"IDS", "7"}, {"FIELDS", "BG_STATUS"}, {"NEW", "0"}, {"INCLUDE_RELATED_DATA", ""}}));
  EXPECT_TRUE(entity.IsFieldLoaded(u"BG_SUMMARY"));
  EXPECT_FALSE(entity.IsFieldLoaded(u"BG_STATUS"));
}

TEST_F(FieldLoadTest, AReplyWithoutTheEntitysRecordIsItemDoesNotExist) {
  // The reply is well formed but holds record 8 while 7 was asked for, so the failure comes from
  // matching the id and not from reading the text.
  Server().Enqueue("GetSimpleKeyEntity", kxtest::TextAnswer(Reply({{8, {{"BG_SUMMARY", "other"}}}})));
  auto& entity = Entity(u"BUG", 7, false, {u"BG_SUMMARY"});
  Read(entity, ServerLink(), u"BG_SUMMARY", static_cast<HRESULT>(0x8004058C));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Item does not exist.");
  EXPECT_FALSE(entity.IsFieldLoaded(u"BG_SUMMARY"));
}

TEST_F(FieldLoadTest, AVirtualEntityLoadsEveryFieldEmptyWithoutARequest) {
  auto& entity = Entity(u"BUG", 0, true, {u"BG_SUMMARY", u"BG_STATUS"});
  _variant_t id;
  ASSERT_EQ(entity.get_ID(&id), S_OK);
  EXPECT_EQ(id.vt, VT_I4);
  EXPECT_LE(id.lVal, -10) << "a temporary id";
  EXPECT_EQ(Read(entity, ServerLink(), u"BG_SUMMARY"), u"");
  // Only BG_SUMMARY was read, yet BG_STATUS counts as loaded too: the first read settles all the
  // names of a virtual entity together.
  EXPECT_TRUE(entity.IsFieldLoaded(u"BG_STATUS"));
  EXPECT_EQ(Fetches(), 0u);
}

TEST_F(FieldLoadTest, NullAndUnknownNames) {
  auto& entity = Entity(u"BUG", 0, true, {u"BG_SUMMARY"});
  _variant_t table;
  // A null name is not an error: it is answered with the name of the entity's table.
  ASSERT_EQ(entity.get_Field(nullptr, &table, nullptr, ServerLink(), true), S_OK);
  ASSERT_EQ(table.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(table.bstrVal), u"BUG");
  Read(entity, ServerLink(), u"X_NONE", static_cast<HRESULT>(0x8004051C));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid field name < X_NONE >.");
}

TEST_F(FieldLoadTest, TheGetterFiresItsEventsAroundTheRead) {
  auto& entity = Entity(u"BUG", 0, true, {u"BG_SUMMARY"});
  _variant_t value;
  ASSERT_EQ(entity.get_Field(u"BG_SUMMARY", &value, Item(entity), ServerLink(), true), S_OK);
  // The order matters: the first event comes before the value is read and the second after it, and
  // each appears exactly once.
  EXPECT_EQ(connection_.events,
            (std::vector<std::u16string>{u"OnGettingItemValue BG_SUMMARY", u"OnGetItemValue BG_SUMMARY"}));
}

class HiddenFieldTest : public EntityFieldsTest {
 protected:
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.group = u"8";
    options.siteParameters[u"DATA_HIDING_MODE"] = u"on";
    return options;
  }
};

TEST_F(HiddenFieldTest, AFieldNotVisibleToTheUsersGroupsReadsEmptyWithoutARequest) {
  auto& entity = Entity(u"BUG", 7, false, {u"BG_SECRET", u"BG_SHARED"});
  EXPECT_EQ(Read(entity, ServerLink(), u"BG_SECRET"), u"");
  EXPECT_EQ(Fetches(), 0u);

  // The answer is queued only now, so the hidden read above had nothing to consume. It carries a
  // value for BG_SECRET as well, though only BG_SHARED is read from it.
  Server().Enqueue("GetSimpleKeyEntity",
                   kxtest::TextAnswer(Reply({{7, {{"BG_SECRET", "s"}, {"BG_SHARED", "visible"}}}})));
  EXPECT_EQ(Read(entity, ServerLink(), u"BG_SHARED"), u"visible") << "its mask shares the user's group";
  EXPECT_EQ(Fetches(), 1u);
}

}  // namespace
}  // namespace fieldvalues
