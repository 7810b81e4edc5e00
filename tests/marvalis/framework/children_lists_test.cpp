// The helpers the children lists are built from: the parents joined into one condition, the
// condition added to a filter's field without its syntax check, and the parents indexed by id.
#include <gtest/gtest.h>

#include "framework/children_lists.h"
#include "support/marvalis/filter_double.h"
#include "support/marvalis/framework_fakes.h"
#include "support/string_text.h"

namespace {

using kxtest::Text;

// A list of fake entities of these ids.
CComPtr<IList> Entities(const std::vector<_variant_t>& ids) {
  CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
  for (const _variant_t& id : ids) {
    CComPtr<fakes::Entity> entity = fakes::MakeEntity(id);
    list->items.emplace_back(static_cast<IDispatch*>(static_cast<IBaseField*>(entity.p)));
  }
  return CComPtr<IList>(list.p);
}

TEST(ChildrenListHelpersTest, TheIdsAreJoinedByOr) {
  struct Case {
    const char* name;
    std::vector<_variant_t> ids;
    std::u16string text;
  } cases[] = {
      {"three", {_variant_t(3L), _variant_t(7L), _variant_t(12L)}, u"3 Or 7 Or 12"},
      {"one", {_variant_t(3L)}, u"3"},
      {"none", {}, u""},
      {"text ids and duplicates as they come", {_variant_t(u"ab"), _variant_t(u"ab")}, u"ab Or ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBstr text;
    EXPECT_EQ(Global::JoinListIdsWithOr(Entities(c.ids), text), S_OK);
    EXPECT_EQ(Text(text), c.text);
  }
  // An item that is no entity is refused.
  CComPtr<IList> mixed = Entities({_variant_t(3L)});
  static_cast<fakes::List*>(mixed.p)->items.emplace_back(5L);
  CBstr text;
  EXPECT_EQ(Global::JoinListIdsWithOr(mixed, text), E_INVALIDARG);
}

TEST(ChildrenListHelpersTest, TheConditionIsAddedToTheFieldsOwnUnchecked) {
  struct Case {
    const char* name;
    std::u16string current;  // none when empty
    std::u16string stored;
  } cases[] = {
      {"a field without condition takes the added one", u"", u"3 Or 7"},
      {"a field with a condition gets both", u"> 5", u"(> 5) AND (3 Or 7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<kxtest::FilterDouble> filter = kxtest::MakeFake<kxtest::FilterDouble>();
    if (!c.current.empty()) filter->conditions[u"F"] = c.current;
    EXPECT_EQ(Global::AndFieldFilter(CBstr(u"F"), CBstr(u"3 Or 7"), filter), S_OK);
    EXPECT_EQ(filter->conditions[u"F"], c.stored);
    // Through the internal store, which skips the public syntax check.
    EXPECT_EQ(filter->calls, std::vector<std::u16string>{u"put F " + c.stored});
  }
  EXPECT_EQ(Global::AndFieldFilter(CBstr(u"F"), CBstr(u"1"), nullptr), E_INVALIDARG);
}

TEST(ChildrenListHelpersTest, TheIndexKeepsTheLaterOfEqualKeysAndIgnoresCase) {
  CComPtr<IList> parents = Entities({_variant_t(u"AB12"), _variant_t(3L), _variant_t(u"ab12")});
  ParentIndexMap index;
  Global::PrepareChildrenMap(index);
  ASSERT_EQ(Global::IndexListItemsById(parents, index), S_OK);
  ASSERT_EQ(index.size(), 2u);
  const auto found = index.find(CBstr(u"Ab12"));
  ASSERT_NE(found, index.end());
  _variant_t id;
  ASSERT_EQ(found->second->get_ID(&id), S_OK);
  EXPECT_EQ(Text(CBstr(static_cast<const VARIANT&>(id))), u"ab12") << "the later entity";
  EXPECT_NE(index.find(CBstr(u"3")), index.end());
}

}  // namespace
