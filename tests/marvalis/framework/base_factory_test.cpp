// The factory base: the list request built from a filter text, the binding to the project, the
// field sets and fetch levels, the owner-key events and the entity data objects it hands out.
#include <gtest/gtest.h>

#include "base_factory_fixture.h"
#include "connection/remapi_context.h"
#include "framework/list.h"
#include "framework_seams.h"
#include "runtime/small_records/object_type_info.h"
#include "support/server/field_record.h"

namespace factorytest {
namespace {

using kxtest::WriteFieldRecord;

// VT_NULL is not the same as an empty variant: GetItem makes a new virtual entity for a null id
// and refuses an empty one.
_variant_t NullId() {
  _variant_t id;
  id.vt = VT_NULL;
  return id;
}

// Delivers the owner-key event to the key; answers whether the factory's key changed.
bool RenameReaches(CProjectData& project, CBaseFactory& factory, const CEntityKey& key) {
  // The key text is copied first because the event replaces it. When the event arrives, the
  // factory really moves to ID:999, so this check changes the factory it looks at, and a second
  // call on a factory already at 999 would answer false.
  const std::u16string before = Text(factory.SubscriptionKey().id);
  CBstr text(u"DOMAIN:X~PROJECT:Y~TYPE:BUG~ID:999");
  project.NotifySubscribers(key.code, key.id, 9, text, nullptr);
  return Text(factory.SubscriptionKey().id) != before;
}

// ---- the request of a filter text ----

struct RequestCase {
  const char* name;
  // The filter is kept as UTF-8 and converted in the test, while the field names are already
  // UTF-16 as the factory takes them.
  std::string filter;
  std::u16string fieldNames;
  FieldItems expected;
  bool grouping = false;
};

// A record in the client's record writer's form (as filters are written).
std::string Rec(const FieldItems& items) {
  // Uses the client's own CFRec, so the filters have the layout the parser under test expects.
  // WriteFieldRecord, the server side's writer, is not used for them.
  CFRec record;
  for (const auto& [name, value] : items) {
    record.AddItem(KxFromUtf8(name).c_str(), KxFromUtf8(value).c_str());
  }
  return Utf8(record.GetRecordString());
}

// Two records back to back, one per grouped field. They give the grouping map its two entries,
// BG_STATUS and then BG_PRIORITY.
const std::string kGroupingSpec = Rec({{"FIELD", "BG_STATUS"}}) + Rec({{"FIELD", "BG_PRIORITY"}});

// As an example, "[Filter]" followed by a LIMIT record of 5, with BG_SUMMARY as field names: the
// record is cut out and a line break stays, giving IDS "[Filter]\r\n", and LIMIT is 5 instead of
// the range 30. With no field names neither FIELDS nor LIMIT is sent. LIMIT needs the marker in
// its exact case, whereas FETCH_LIMIT and GROUPING are matched in any case.
std::vector<RequestCase> RequestCases() {
  return {
      {"GroupingRecordSendsItsFilterAndGrouping",
       "GROUPING" + Rec({{"FILTER", "BG_STATUS=New"}, {"GROUPING", kGroupingSpec}}), u"",
       {{"GROUPING", kGroupingSpec}, {"IDS", "BG_STATUS=New"}}, true},
      {"GroupingIsRecognisedInAnyCase",
       "grouping" + Rec({{"FILTER", "x"}, {"GROUPING", kGroupingSpec}}), u"",
       {{"GROUPING", kGroupingSpec}, {"IDS", "x"}}, true},
      {"RecordWithoutFilterAndGroupingSendsAnEmptyFilter", Rec({{"TABLE_NAME", "BUG"}}), u"", {{"IDS", ""}}},
      {"RecordWithFilterOnlySendsAnEmptyFilter", Rec({{"FILTER", "x"}}), u"", {{"IDS", ""}}},
      {"LimitRecordOfAFilterSetsTheLimitAndLeavesTheFilter", "[Filter]" + Rec({{"LIMIT", "5"}}), u"BG_SUMMARY",
       {{"IDS", "[Filter]\r\n"}, {"FIELDS", "BG_SUMMARY"}, {"LIMIT", "5"}}},
      {"LimitRecordWithoutFieldNamesSendsNoLimit", "[Filter]" + Rec({{"LIMIT", "5"}}), u"", {{"IDS", "[Filter]\r\n"}}},
      {"LimitRecordIsReadOnlyAfterTheExactMarker", "[filter]" + Rec({{"LIMIT", "5"}}), u"BG_SUMMARY",
       {{"IDS", "[filter]" + Rec({{"LIMIT", "5"}})}, {"FIELDS", "BG_SUMMARY"}, {"LIMIT", "30"}}},
      {"FetchLimitRecordIsReadAfterTheMarkerInAnyCase", "[filter]" + Rec({{"FETCH_LIMIT", "200"}}), u"",
       {{"FETCH_LIMIT", "200"}, {"IDS", "[filter]\r\n"}}},
      {"PlainFilterIsSentAsGiven", "BG_STATUS=Open", u"BG_SUMMARY,BG_STATUS",
       {{"IDS", "BG_STATUS=Open"}, {"FIELDS", "BG_SUMMARY,BG_STATUS"}, {"LIMIT", "30"}}},
      {"EveryItemInItsOrder",
       "GROUPING" + Rec({{"FILTER", "[Filter]" + Rec({{"FETCH_LIMIT", "7"}}) + Rec({{"LIMIT", "3"}})},
                         {"GROUPING", kGroupingSpec}}),
       u"BG_SUMMARY",
       {{"GROUPING", kGroupingSpec}, {"FETCH_LIMIT", "7"}, {"IDS", "[Filter]\r\n\r\n"}, {"FIELDS", "BG_SUMMARY"},
        {"LIMIT", "3"}},
       true},
  };
}

class FilterRequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(FilterRequestTest, BuildsTheRequestItemsInOrder) {
  const RequestCase& c = GetParam();
  // The 30 is the type's fetch range and the source of LIMIT 30 in the cases whose filter sets no
  // limit of its own.
  CObjectTypeInfo type(2, u"BUG", u"", 30, 3, GUID_NULL, u"BG_BUG_ID", u"", 2, u"", false);
  // Building the request needs no project or server, so the factory stays unbound here.
  kxtest::TestFactoryData factory(&type);
  CFRec request;
  CGroupingMap groupingMap;
  const std::u16string filter = KxFromUtf8(c.filter);
  const bool grouping = factory.BuildFilterRequest(CBstr(filter.c_str()), CBstr(c.fieldNames.c_str()),
                                                   factory.FetchRange(), request, groupingMap);
  EXPECT_EQ(grouping, c.grouping);
  // The request is read back into an ordered list of pairs, so the comparison covers the order of
  // the items as well as their values.
  EXPECT_EQ(kxtest::ReadFieldRecord(Utf8(request.GetRecordString())), c.expected);
  if (c.grouping) {
    ASSERT_EQ(groupingMap.size(), 2u);
    EXPECT_EQ(Text(groupingMap[0]), u"BG_STATUS");
    EXPECT_EQ(Text(groupingMap[1]), u"BG_PRIORITY");
  } else {
    EXPECT_TRUE(groupingMap.empty());
  }
}

// The case name becomes part of the test's name, and googletest accepts only letters, digits and
// underscores there, so names in the table must have no spaces and must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, FilterRequestTest, ::testing::ValuesIn(RequestCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FactoryFetchRange, IsTheTypesRangeElseTheConfiguredOne) {
  CObjectTypeInfo ranged(2, u"BUG", u"", 75, 3, GUID_NULL, u"BG_BUG_ID", u"", 2, u"", false);
  // A range of 0 means that the type sets none, so FetchRange falls back to the configured value,
  // 30 in this setup; the other type's 75 is used as it stands.
  CObjectTypeInfo unranged(2, u"BUG", u"", 0, 3, GUID_NULL, u"BG_BUG_ID", u"", 2, u"", false);
  EXPECT_EQ(kxtest::TestFactoryData(&ranged).FetchRange(), 75);
  EXPECT_EQ(kxtest::TestFactoryData(&unranged).FetchRange(), 30);
}

TEST(BaseFactoryConstruction, StartsUnboundWithFourEmptySets) {
  CObjectTypeInfo type(2, u"BUG", u"", 30, 3, GUID_NULL, u"BG_BUG_ID", u"", 2, u"", false);
  kxtest::TestFactoryData factory(&type);
  EXPECT_EQ(Text(factory.TableName()), u"BUG");
  EXPECT_EQ(factory.EntityType(), 2);
  // The code -1 marks a key that has not been set. Binding fills the subscription key, while the
  // owner key of a root factory keeps this code.
  EXPECT_EQ(factory.OwnerKey().code, -1);
  EXPECT_EQ(factory.SubscriptionKey().code, -1);
  // The sets exist from construction on, so callers may use them without a null check, but they
  // are filled only when the factory is bound.
  for (int i = 0; i < CBaseFactory::kFieldSetCount; ++i) {
    ASSERT_FALSE(factory.FieldSet(i).IsNull());
    EXPECT_FALSE(factory.FieldSet(i)->IsFilled());
    EXPECT_EQ(factory.FieldSet(i)->ChangeCount(), 0);
  }
  // Unbound: nothing to fetch from, and no project to cache in.
  _variant_t ids;
  EXPECT_EQ(factory.QueryIds(CBstr(u"x"), &ids, nullptr, nullptr, nullptr), static_cast<HRESULT>(0x800403FD));
}

// ---- binding and field sets ----

TEST_F(FactoryTest, BindingSubscribesUnderTheTypesGroupKeyAndFillsTheSets) {
  // The group key's code is the entity type with the bit 0x8000 added, here 2 + 32768 = 32770,
  // which keeps subscriptions of the factory apart from those of single entities of type 2.
  EXPECT_EQ(factory_->SubscriptionKey().code, 2 + 0x8000);
  EXPECT_EQ(factory_->OwnerKey().code, -1);
  const std::u16string key = Text(factory_->SubscriptionKey().id);
  EXPECT_NE(key.find(u"TYPE:BUG"), std::u16string::npos) << KxToUtf8(key);
  // A root factory has no owner id, and -1 takes its place in the key text. The owner key shares
  // this text, although its code stays -1.
  EXPECT_NE(key.find(u"ID:-1"), std::u16string::npos) << KxToUtf8(key);
  EXPECT_EQ(Text(factory_->OwnerKey().id), key);

  // Joins the names in the order the set holds them, so the expectations below also fix that
  // order.
  auto names = [&](int set) {
    std::u16string joined;
    for (const CBstr& name : factory_->FieldSet(set)->Names()) joined += (joined.empty() ? u"" : u",") + Text(name);
    return joined;
  };
  EXPECT_EQ(names(0), u"BG_BUG_ID,BG_STATUS,BG_SUMMARY");
  EXPECT_EQ(names(1), u"BG_ESTIMATE");
  EXPECT_EQ(names(2), u"");
  // Sets 0 to 2 are the fetch levels and set 3 holds the virtual fields. The field names text is
  // made from set 0.
  EXPECT_EQ(names(3), u"BG_VIRTUAL");
  for (int set = 0; set < CBaseFactory::kFieldSetCount; ++set) EXPECT_TRUE(factory_->FieldSet(set)->IsFilled());

  CBstr text;
  ASSERT_EQ(factory_->GetFieldNamesText(text), S_OK);
  EXPECT_EQ(Text(text), u"BG_BUG_ID,BG_STATUS,BG_SUMMARY");
}

TEST_F(FactoryTest, AVirtualFieldThatIsAlsoFetchedIsLeftOutOfTheFieldNames) {
  // Puts the virtual field into set 0 while it also stays in set 3. The names text has to drop it,
  // because it lists fields to be fetched from the server.
  ASSERT_EQ(factory_->SetFetchLevel(CBstr(u"BG_VIRTUAL"), 0), S_OK);
  CBstr text;
  ASSERT_EQ(factory_->GetFieldNamesText(text), S_OK);
  EXPECT_EQ(Text(text), u"BG_BUG_ID,BG_STATUS,BG_SUMMARY");
}

TEST_F(FactoryTest, BindingWithoutAConnectedProjectFailsNotConnected) {
  CObjectTypeInfo type(2, u"BUG", u"", 30, 3, GUID_NULL, u"BG_BUG_ID", u"", 2, u"", false);
  kxtest::TestFactoryData factory(&type);
  CRemApiLinkXPtr unconnected;
  EXPECT_EQ(factory.BindToLink(unconnected), static_cast<HRESULT>(0x800403FD));
  EXPECT_TRUE(factory.ProjectData().IsNull());
}

TEST_F(FactoryTest, BindingAgainLeavesTheOldKey) {
  // Taken by value, because binding again replaces the key inside the factory and the test needs
  // the former one afterwards.
  const CEntityKey old = factory_->SubscriptionKey();
  _variant_t owner(static_cast<LONG>(12));
  ASSERT_EQ(factory_->InitializeFactory(1, owner, true, ServerLink()), S_OK);
  EXPECT_TRUE(factory_->OwnerVirtual());
  EXPECT_EQ(factory_->OwnerKey().code, 1);
  EXPECT_NE(Text(factory_->SubscriptionKey().id).find(u"ID:12"), std::u16string::npos);
  // The old key is tried first, since an event that arrives changes the factory's key. Had the old
  // subscription survived, the factory would still follow events meant for its former owner.
  EXPECT_FALSE(RenameReaches(*project_, *factory_, old)) << "the old key still reaches the factory";
  EXPECT_TRUE(RenameReaches(*project_, *factory_, factory_->SubscriptionKey()));
}

// ---- fetch levels ----

TEST_F(FactoryTest, FetchLevelOfANameIsItsFirstSetAndUnknownNamesAnswerMinusOne) {
  // Starts with a value that is no valid answer, so a call that leaves it unwritten is noticed.
  SHORT level = 7;
  EXPECT_EQ(factory_->GetFetchLevel(CBstr(u"BG_SUMMARY"), &level), S_OK);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(factory_->GetFetchLevel(CBstr(u"BG_ESTIMATE"), &level), S_OK);
  EXPECT_EQ(level, 1);
  // The answer 1 is S_FALSE, which SUCCEEDED accepts. A caller has to look at the level, -1 here,
  // or compare with S_OK to notice an unknown name.
  EXPECT_EQ(factory_->GetFetchLevel(CBstr(u"BG_NOWHERE"), &level), 1);
  EXPECT_EQ(level, -1);
  EXPECT_EQ(factory_->GetFetchLevel(CBstr(), &level), E_INVALIDARG);
  EXPECT_EQ(factory_->GetFetchLevel(CBstr(u"BG_SUMMARY"), nullptr), E_POINTER);
}

TEST_F(FactoryTest, MovingANameBetweenLevelsChangesBothSets) {
  // Binding has already changed the sets, so the counts are compared with their values before the
  // move and not with fixed numbers.
  const LONG before1 = factory_->FieldSet(1)->ChangeCount();
  const LONG before2 = factory_->FieldSet(2)->ChangeCount();
  ASSERT_EQ(factory_->SetFetchLevel(CBstr(u"BG_ESTIMATE"), 2), S_OK);
  // Each set counts one change, the removal from level 1 and the addition to level 2. Setting the
  // same level again must leave the counts alone.
  EXPECT_EQ(factory_->FieldSet(1)->ChangeCount(), before1 + 1);
  EXPECT_EQ(factory_->FieldSet(2)->ChangeCount(), before2 + 1);
  SHORT level = -5;
  ASSERT_EQ(factory_->GetFetchLevel(CBstr(u"BG_ESTIMATE"), &level), S_OK);
  EXPECT_EQ(level, 2);
  EXPECT_FALSE(factory_->FieldSet(1)->Holds(CBstr(u"BG_ESTIMATE")));

  // Setting the level it has changes nothing.
  ASSERT_EQ(factory_->SetFetchLevel(CBstr(u"BG_ESTIMATE"), 2), S_OK);
  EXPECT_EQ(factory_->FieldSet(2)->ChangeCount(), before2 + 1);
  // A name of no set is added.
  ASSERT_EQ(factory_->SetFetchLevel(CBstr(u"BG_NEW"), 1), S_OK);
  EXPECT_TRUE(factory_->FieldSet(1)->Holds(CBstr(u"BG_NEW")));
}

TEST_F(FactoryTest, FetchLevelOutsideTheThreeLevelsOrWithoutNameIsRefused) {
  // Valid levels are 0 to 2. Set 3 exists but holds the virtual fields, so it cannot be chosen as
  // a level even though it is below kFieldSetCount.
  EXPECT_EQ(factory_->SetFetchLevel(CBstr(u"BG_SUMMARY"), 3), E_INVALIDARG);
  EXPECT_EQ(factory_->SetFetchLevel(CBstr(u"BG_SUMMARY"), -1), E_INVALIDARG);
  EXPECT_EQ(factory_->SetFetchLevel(CBstr(), 1), E_INVALIDARG);
  SHORT level = -5;
  // The refused calls must not have taken the name out of its set before failing, so it is still
  // found at level 0.
  ASSERT_EQ(factory_->GetFetchLevel(CBstr(u"BG_SUMMARY"), &level), S_OK);
  EXPECT_EQ(level, 0);
}

// ---- entity data objects ----

TEST_F(FactoryTest, OneIdGivesOneEntityObject) {
  RefPtr<CKxBaseField> first, second;
  ASSERT_EQ(factory_->GetItem(_variant_t(static_cast<LONG>(5)), &first), S_OK);
  ASSERT_EQ(factory_->GetItem(_variant_t(static_cast<LONG>(5)), &second), S_OK);
  EXPECT_EQ(first.Get(), second.Get());
  // The second GetItem came from the object cache, so the factory has made one entity and not two
  // equal ones.
  EXPECT_EQ(factory_->Made().size(), 1u);
  // The text of the number finds the same object.
  RefPtr<CKxBaseField> third;
  ASSERT_EQ(factory_->GetItem(_variant_t(u"5"), &third), S_OK);
  EXPECT_EQ(third.Get(), first.Get());
  // The entity got the factory's filled sets.
  EXPECT_EQ(first->Level(0).set.Get(), factory_->FieldSet(0).Get());
  EXPECT_FALSE(first->IsVirtual());
}

TEST_F(FactoryTest, NullIdGivesAVirtualEntityWithATemporaryId) {
  RefPtr<CKxBaseField> entity;
  ASSERT_EQ(factory_->GetItem(_variant_t(NullId()), &entity), S_OK);
  EXPECT_TRUE(entity->IsVirtual());
  _variant_t id;
  ASSERT_EQ(entity->get_ID(&id), S_OK);
  ASSERT_EQ(id.vt, VT_I4);
  // Temporary ids are negative, which keeps them apart from the ids of stored entities.
  EXPECT_LT(id.lVal, 0);
  // It is cached under its temporary id.
  RefPtr<CKxBaseField> again;
  ASSERT_EQ(factory_->FindCachedItem(id, again), S_OK);
  EXPECT_EQ(again.Get(), entity.Get());
}

TEST_F(FactoryTest, UncachedIdsMakeNewObjectsAndEmptyIdsAreRefused) {
  RefPtr<CKxBaseField> first, second;
  ASSERT_EQ(factory_->GetItem(_variant_t(static_cast<LONG>(8)), &first), S_OK);
  // Only the cache lets go of the entity; first still refers to it. That also keeps its memory in
  // use, so the new entity cannot get the same address and the comparison of the two pointers is
  // reliable.
  ASSERT_EQ(factory_->UncacheItem(_variant_t(static_cast<LONG>(8))), S_OK);
  RefPtr<CKxBaseField> none;
  // A miss answers 1, which is S_FALSE, and no error; an empty id, in contrast, is refused with
  // E_INVALIDARG.
  EXPECT_EQ(factory_->FindCachedItem(_variant_t(static_cast<LONG>(8)), none), 1);
  ASSERT_EQ(factory_->GetItem(_variant_t(static_cast<LONG>(8)), &second), S_OK);
  EXPECT_NE(first.Get(), second.Get());

  _variant_t empty;
  EXPECT_EQ(factory_->GetItem(empty, &second), E_INVALIDARG);
  EXPECT_EQ(factory_->UncacheItem(empty), E_INVALIDARG);
  EXPECT_EQ(factory_->FindCachedItem(empty, none), E_INVALIDARG);
  EXPECT_EQ(factory_->GetItem(_variant_t(static_cast<LONG>(8)), nullptr), E_POINTER);
}

TEST_F(FactoryTest, NumericIdsAreKeyedLikeTheEntitiesThemselves) {
  CBstr key;
  ASSERT_EQ(factory_->IdToKey(_variant_t(static_cast<LONG>(42)), key), S_OK);
  RefPtr<CKxBaseField> entity;
  ASSERT_EQ(factory_->GetItem(_variant_t(static_cast<LONG>(42)), &entity), S_OK);
  // The factory and the entity work out the key separately. If they differed, an entity cached
  // under one key could not be found under the other.
  EXPECT_EQ(Text(entity->GetObjectKey()), Text(key));
  ASSERT_EQ(factory_->IdToKey(_variant_t(NullId()), key), S_OK);
  // A null id has no key and gives an empty text with S_OK, while a text that already has the form
  // of a key, such as A~B, is passed through unchanged.
  EXPECT_EQ(Text(key), u"");
  ASSERT_EQ(factory_->IdToKey(_variant_t(u"A~B"), key), S_OK);
  EXPECT_EQ(Text(key), u"A~B");
}

// ---- owner-key events ----

TEST_F(FactoryTest, OwnerKeyEventMovesTheSubscriptionAndClearsTheVirtualOwner) {
  // A negative owner id together with the true flag stands for an owner that is not stored yet.
  // The event below tells the factory the owner's real key.
  _variant_t owner(static_cast<LONG>(-3));
  ASSERT_EQ(factory_->InitializeFactory(1, owner, true, ServerLink()), S_OK);
  const CEntityKey old = factory_->SubscriptionKey();
  CBstr text(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:77");
  // Event 9 carries the new key text. The factory takes it for both of its keys and is no longer
  // marked as having a virtual owner.
  EXPECT_EQ(project_->NotifySubscribers(old.code, old.id, 9, text, nullptr), S_OK);
  EXPECT_FALSE(factory_->OwnerVirtual());
  EXPECT_EQ(Text(factory_->SubscriptionKey().id), u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:77");
  EXPECT_EQ(Text(factory_->OwnerKey().id), u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:77");
  // Only the id text is replaced; the owner's type code 1 from InitializeFactory stays.
  EXPECT_EQ(factory_->OwnerKey().code, 1);
  // The subscription moved with it.
  EXPECT_FALSE(RenameReaches(*project_, *factory_, old));
}

// ---- cached lists ----

class FactoryListCacheTest : public FactoryTest {
 protected:
  // Builds the key as the factory does, its prefix, then "~~", then the filter, and looks it up in
  // the project directly. If PutCachedList changed that layout, this helper would have to follow.
  bool Cached(const CBstr& filter) {
    CBstr key;
    factory_->GetCacheKeyPrefix(key);
    key += u"~~";
    key += filter;
    IList* list = nullptr;
    const int missed = project_->LookupCachedList(ServerLink().Context()->Serial(), CBstr(u"BUG"), key, &list);
    // A list that is found comes back with a reference for the caller, which is given up here. The
    // lookup answers 0 for a hit.
    if (list) list->Release();
    return missed == 0;
  }
  void Put(const CBstr& filter) {
    CComPtr<IList> list;
    ASSERT_EQ(Global::MakeFrameworkPlainList(&list), S_OK);
    ASSERT_EQ(factory_->PutCachedList(filter, list), S_OK);
  }
};

TEST_F(FactoryListCacheTest, ListsAreCachedUnderTheFactorysKeyAndDroppedOneOrAll) {
  Put(CBstr(u"a"));
  Put(CBstr(u"b"));
  Put(CBstr(u"c"));
  EXPECT_TRUE(Cached(CBstr(u"a")));
  ASSERT_EQ(factory_->RemoveCachedLists(CBstr(u"a")), S_OK);
  EXPECT_FALSE(Cached(CBstr(u"a")));
  EXPECT_TRUE(Cached(CBstr(u"b")));
  // The text [EMPTY] is not taken as a filter but drops all lists cached under the factory's key,
  // here the remaining b and c.
  ASSERT_EQ(factory_->RemoveCachedLists(CBstr(u"[EMPTY]")), S_OK);
  EXPECT_FALSE(Cached(CBstr(u"b")));
  EXPECT_FALSE(Cached(CBstr(u"c")));
  EXPECT_EQ(factory_->PutCachedList(CBstr(u"a"), nullptr), E_POINTER);
}

TEST_F(FactoryListCacheTest, TheListsEventDropsEveryCachedList) {
  Put(CBstr(u"a"));
  Put(CBstr(u"b"));
  CBstr text;
  // Event 13, sent to the factory's own subscription key, has the same effect as [EMPTY]: both
  // lists are gone without a direct call to the factory.
  EXPECT_EQ(project_->NotifySubscribers(factory_->SubscriptionKey().code, factory_->SubscriptionKey().id, 13, text,
                                        nullptr),
            S_OK);
  EXPECT_FALSE(Cached(CBstr(u"a")));
  EXPECT_FALSE(Cached(CBstr(u"b")));
}

}  // namespace
}  // namespace factorytest
