// GetChildrenLists of composed factories bound to the logged-in project, over the filter and
// grouping-manager doubles: the narrowed copy of the caller's filter, the lists cut from the
// grouped result and bound to their parents' child factories, the parents without children, the
// hierarchy flags, and the refusals.
#include <gtest/gtest.h>

#include "child_factory_fixture.h"
#include "framework/factory_list.h"
#include "framework_extensions.h"
#include "support/marvalis/framework_fakes.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/marvalis/filter_double.h"
#include "support/marvalis/grouping_manager_double.h"

namespace factorytest {
namespace {

using Group = kxtest::GroupingManagerDouble::Group;

// An extension object naming the parent-key field, counting the questions.
class OwnerFieldExtension : public kxtest::FakeRoot, public IFactoryExtensionOwnerField {
 public:
  BEGIN_COM_MAP(OwnerFieldExtension)
    COM_INTERFACE_ENTRY(IFactoryExtensionOwnerField)
  END_COM_MAP()
  HRESULT GetOwnerIdFieldName(BSTR* name) override {
    // Counts each question, which lets a test see whether the factory remembers the name or asks
    // again.
    ++asked;
    *name = SysAllocString(u"EXT_PARENT");
    return S_OK;
  }
  int asked = 0;
};

// A parent entity of a text id, with the key of another entity.
class TextIdParent : public kxtest::FakeRoot,
                     public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>>,
                     public _IBaseFieldInternal2 {
 public:
  // IDispatch is answered through IBaseField, the same base that tests use when they put this
  // parent into a VARIANT.
  BEGIN_COM_MAP(TextIdParent)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseField)
    COM_INTERFACE_ENTRY(_IBaseFieldInternal2)
  END_COM_MAP()
  HRESULT get_ID(VARIANT* out) override { return VariantCopy(out, &id); }
  // The key is set apart from the id, so the parent can carry a text id for matching groups and
  // still give the child factory a real entity's key as its owner.
  HRESULT get_KeyString(BSTR* out) override {
    *out = SysAllocString(key.c_str());
    return S_OK;
  }
  HRESULT get_ObjectType(LONG* out) override {
    *out = 2;
    return S_OK;
  }
  _variant_t id;
  std::u16string key;
};

// A filter of another component: IKxFilter without the system filters' internal interface.
class ForeignFilter : public kxtest::FakeRoot, public KxNotImplemented<IKxFilter, KxNotImplemented<IDispatch, IKxFilter>> {
 public:
  // A query for any interface not listed here fails, which is how the factory can tell this filter
  // from one it is able to copy.
  BEGIN_COM_MAP(ForeignFilter)
    COM_INTERFACE_ENTRY(IKxFilter)
    COM_INTERFACE_ENTRY2(IDispatch, IKxFilter)
  END_COM_MAP()
};

class ChildrenListsTest : public ChildFactoryFixture {
 protected:
  void SetUp() override {
    ChildFactoryFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before `ownerBound_` is used.
    if (HasFatalFailure()) return;
    manager_ = kxtest::MakeFake<kxtest::GroupingManagerDouble>();
    // The cast goes through IGroupingManager to name one definite IDispatch base of the double.
    ownerBound_->grouping = static_cast<IDispatch*>(static_cast<IGroupingManager*>(manager_.p));
    filter_ = kxtest::MakeFake<kxtest::FilterDouble>();
    filter_->text = u"[Filter]caller";
  }
  void TearDown() override {
    // The factory's pointer to the manager is cleared before the manager is let go. The guard
    // covers a base SetUp that failed before making the factory.
    if (ownerBound_) ownerBound_->grouping = nullptr;
    manager_ = nullptr;
    filter_ = nullptr;
    ChildFactoryFixture::TearDown();
  }
  // A plain list of the owner-bound factory's entities of these ids.
  CComPtr<IList> Parents(const std::vector<LONG>& ids) {
    CComPtr<IList> list;
    EXPECT_EQ(Global::CreatePlainList(&list), S_OK);
    for (LONG id : ids) {
      CComPtr<IDispatch> parent = Parent(id);
      VARIANT item;
      item.vt = VT_DISPATCH;
      // The variant borrows the reference that `parent` holds and is never cleared, so nothing is
      // released twice.
      item.pdispVal = parent;
      EXPECT_EQ(list->Add(item), S_OK);
    }
    return list;
  }
  // A null `filter` stands for the fixture's own filter. A test that wants to pass no filter at
  // all therefore has to call GetChildrenLists itself.
  HRESULT Ask(IUnknown* factory, IList* parents, CComPtr<IList>& result, IKxFilter* filter = nullptr) {
    CComPtr<_ISupportGetChildrenLists> children;
    EXPECT_EQ(factory->QueryInterface(KxIidOf<_ISupportGetChildrenLists>(), reinterpret_cast<void**>(&children)),
              S_OK);
    if (!children) return E_NOINTERFACE;
    // Emptied first, so a list from an earlier call is released and a failed call cannot leave it
    // looking like a new result.
    result = nullptr;
    return children->GetChildrenLists(filter ? filter : static_cast<IKxFilter*>(filter_.p), parents, &result);
  }
  // The list at a position of the result.
  static CComPtr<IList> At(IList* result, LONG index) {
    _variant_t item;
    EXPECT_EQ(result->get_Item(index, &item), S_OK);
    CComPtr<IList> list;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      EXPECT_EQ(item.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list)), S_OK);
    } else {
      ADD_FAILURE() << "item " << index << " is no object";
    }
    return list;
  }
  static LONG CountOf(IList* list) {
    // Starts at -1, so a failed get_Count cannot pass for an empty list.
    LONG count = -1;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    return count;
  }
  // A factory list's ids, read through _IListEx without making entities.
  static std::vector<LONG> ListIds(IList* list) {
    CComPtr<_IListEx> ex;
    EXPECT_EQ(list->QueryInterface(KxIidOf<_IListEx>(), reinterpret_cast<void**>(&ex)), S_OK);
    std::vector<LONG> ids;
    CComPtr<IList> idList;
    // The answer {-1} stands for a list whose ids cannot be read, and -999 below for an id that is
    // no LONG. Neither occurs among the ids used here, so both show up as mismatches instead of as
    // an empty list.
    if (!ex || FAILED(ex->GetIdList(&idList)) || !idList) return {-1};
    for (LONG i = 1; i <= CountOf(idList); ++i) {
      _variant_t id;
      EXPECT_EQ(idList->get_Item(i, &id), S_OK);
      ids.push_back(id.vt == VT_I4 ? id.lVal : -999);
    }
    return ids;
  }
  // The factory the list makes its entities with, and the list's filter text.
  template <class ListObject>
  static CBaseFactory* SourceOf(IList* list, std::u16string* filterText = nullptr) {
    // The cast also tests the kind of list: asking for CFactoryListObject on a hierarchy list
    // gives null, and the filter text is then left unset.
    auto* object = dynamic_cast<ListObject*>(list);
    if (!object) return nullptr;
    if (filterText) *filterText = Text(object->FilterText());
    return dynamic_cast<CBaseFactory*>(object->Items().ServerFactory());
  }
  // The object key of the owner-bound factory's entity `id`.
  std::u16string KeyOf(LONG id) {
    CComPtr<IDispatch> parent = Parent(id);
    CComPtr<_IBaseFieldInternal2> keyed;
    if (!parent || FAILED(parent->QueryInterface(KxIidOf<_IBaseFieldInternal2>(), reinterpret_cast<void**>(&keyed))))
      return u"<none>";
    CComBSTR key;
    EXPECT_EQ(keyed->get_KeyString(&key), S_OK);
    return Text(static_cast<BSTR>(key));
  }

  CComPtr<kxtest::GroupingManagerDouble> manager_;
  CComPtr<kxtest::FilterDouble> filter_;
};

TEST_F(ChildrenListsTest, ThreeParentsWithChildrenUnderTheSecondGetThreeListsInTheirOrder) {
  // A group is value, start and count, with starts counted from 1: {7, 1, 3} covers items 1 to 3,
  // which are 70, 71 and 72. Parents 3 and 12 have no group and must still get a list each, an
  // empty one.
  manager_->groups = {{u"7", 1, 3}};
  manager_->items->ids = {70, 71, 72};
  CComPtr<IList> result;
  ASSERT_EQ(Ask(ownerBoundHold_, Parents({3, 7, 12}), result), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(result);
  ASSERT_EQ(CountOf(result), 3);
  const std::vector<LONG> parents = {3, 7, 12};
  const std::vector<std::vector<LONG>> expected = {{}, {70, 71, 72}, {}};
  for (LONG i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    CComPtr<IList> list = At(result, i);
    ASSERT_TRUE(list);
    EXPECT_EQ(ListIds(list), expected[i - 1]);
    // Without the keep-hierarchy mark in the filter text the lists must not offer the hierarchy
    // interface, since callers can take its presence as a sign that flags exist.
    CComPtr<IHierarchySupportList> hierarchy;
    EXPECT_EQ(list->QueryInterface(KxIidOf<IHierarchySupportList>(), reinterpret_cast<void**>(&hierarchy)),
              E_NOINTERFACE);
    std::u16string text;
    auto* child = dynamic_cast<kxtest::CTestOwnerBoundFactory*>(SourceOf<CFactoryListObject>(list, &text));
    ASSERT_NE(child, nullptr) << "bound to a child factory of the asking factory's class";
    EXPECT_NE(static_cast<CBaseFactory*>(child), static_cast<CBaseFactory*>(ownerBound_));
    // Each list is tied to the child factory of its own parent, the empty ones included, so an
    // item added to an empty list would still get the right owner.
    EXPECT_EQ(Text(child->OwnerKey().id), KeyOf(parents[i - 1]));
    EXPECT_EQ(text, u"[Filter]caller") << "the caller's filter text";
  }
  // The copy was narrowed to the parents and grouped by the parent-key field; the caller's filter
  // was left alone.
  ASSERT_EQ(filter_->clones.size(), 1u);
  // The ids are joined in the order of the parents list.
  EXPECT_EQ(filter_->clones[0]->conditions[u"BG_PARENT_ID"], u"3 Or 7 Or 12");
  EXPECT_TRUE(filter_->conditions.empty());
  EXPECT_TRUE(CComPtr<IUnknown>(manager_->filter).IsEqualObject(static_cast<IKxFilter*>(filter_->clones[0].p)));
  EXPECT_EQ(manager_->calls, std::vector<std::u16string>{u"group BG_PARENT_ID 1"});
  // One grouped request serves all three parents; the lists are cut from its result and not
  // fetched one by one.
  EXPECT_EQ(manager_->groupListCalls, 1);
}

TEST_F(ChildrenListsTest, TheCallersConditionIsAndedWithTheParentsOnTheCopyOnly) {
  filter_->conditions[u"BG_PARENT_ID"] = u"> 5";
  CComPtr<IList> result;
  ASSERT_EQ(Ask(ownerBoundHold_, Parents({3, 7, 12}), result), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(filter_->clones.size(), 1u);
  // Both sides are put in parentheses, so the "Or" between the ids cannot pull the caller's own
  // condition apart.
  EXPECT_EQ(filter_->clones[0]->conditions[u"BG_PARENT_ID"], u"(> 5) AND (3 Or 7 Or 12)");
  EXPECT_EQ(filter_->conditions, (std::map<std::u16string, std::u16string>{{u"BG_PARENT_ID", u"> 5"}}));
  // The recorded calls are checked besides the conditions: setting a condition and restoring it
  // afterwards would leave the conditions equal but not this record.
  EXPECT_TRUE(filter_->calls.empty()) << "nothing stored in the caller's filter";
}

TEST_F(ChildrenListsTest, GroupsAreCutFromTheItemListByStartAndCount) {
  struct Case {
    const char* name;
    std::vector<LONG> parents;
    std::vector<Group> groups;
    std::vector<std::vector<LONG>> lists;
  } cases[] = {
      {"groups of 2 and 3", {3, 7}, {{u"3", 1, 2}, {u"7", 3, 3}}, {{70, 71}, {72, 73, 74}}},
      {"a parent listed twice: its children first, an empty list second", {7, 3, 7},
       {{u"7", 1, 2}, {u"3", 3, 3}}, {{70, 71}, {72, 73, 74}, {}}},
      {"a group of no items", {3, 7}, {{u"3", 1, 0}, {u"7", 1, 5}}, {{}, {70, 71, 72, 73, 74}}},
      {"a group whose value matches no parent is skipped", {3, 12}, {{u"1", 1, 2}, {u"12", 3, 1}}, {{}, {72}}},
  };
  // All cases cut from the same five items; only the groups and parents differ, so each expected
  // list follows from start and count alone.
  manager_->items->ids = {70, 71, 72, 73, 74};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager_->groups = c.groups;
    CComPtr<IList> result;
    ASSERT_EQ(Ask(ownerBoundHold_, Parents(c.parents), result), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_EQ(CountOf(result), static_cast<LONG>(c.lists.size()));
    for (size_t i = 0; i < c.lists.size(); ++i) {
      CComPtr<IList> list = At(result, static_cast<LONG>(i + 1));
      ASSERT_TRUE(list);
      EXPECT_EQ(ListIds(list), c.lists[i]) << "list " << i + 1;
    }
  }
}

TEST_F(ChildrenListsTest, AGroupValueFindsItsParentWithoutRegardToCase) {
  // A parent whose id text is "AB12": an entity of a text id.
  CComPtr<IDispatch> parent = Parent(3);
  ASSERT_TRUE(parent);
  CComPtr<IList> parents;
  ASSERT_EQ(Global::CreatePlainList(&parents), S_OK);
  CComPtr<TextIdParent> textId = kxtest::MakeFake<TextIdParent>();
  textId->id = _variant_t(u"AB12");
  // The borrowed key of entity 3 gives the child factory a valid owner, while groups are matched
  // against the text id alone.
  textId->key = KeyOf(3);
  VARIANT item;
  item.vt = VT_DISPATCH;
  item.pdispVal = static_cast<IBaseField*>(textId.p);
  ASSERT_EQ(parents->Add(item), S_OK);
  // The group's value differs from the id "AB12" only in case, as a database that ignores case may
  // return it.
  manager_->groups = {{u"ab12", 1, 2}};
  manager_->items->ids = {70, 71};
  CComPtr<IList> result;
  ASSERT_EQ(Ask(ownerBoundHold_, parents, result), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(CountOf(result), 1);
  EXPECT_EQ(ListIds(At(result, 1)), (std::vector<LONG>{70, 71}));
}

TEST_F(ChildrenListsTest, AGroupReachingPastTheItemsFailsAndHandsOutNothing) {
  // The second group wants positions 3 to 6, but there are only five items. The first group is
  // valid, so its list is complete before the failure and must not reach the caller either.
  manager_->groups = {{u"3", 1, 2}, {u"7", 3, 4}};
  manager_->items->ids = {70, 71, 72, 73, 74};
  // A bogus non-null start shows that the out pointer is cleared on failure; Ask would empty it
  // beforehand and hide that, so the interface is called directly.
  IList* result = reinterpret_cast<IList*>(1);
  CComPtr<_ISupportGetChildrenLists> children;
  ASSERT_EQ(ownerBoundHold_->QueryInterface(KxIidOf<_ISupportGetChildrenLists>(), reinterpret_cast<void**>(&children)),
            S_OK);
  // The code is the Win32 error for an invalid index, 1413 (0x585), in HRESULT form.
  EXPECT_EQ(children->GetChildrenLists(filter_, Parents({3, 7}), &result), static_cast<HRESULT>(0x80070585u));
  EXPECT_EQ(result, nullptr);
}

TEST_F(ChildrenListsTest, AKeepHierarchyTextGivesHierarchyListsWithTheItemListsFlags) {
  filter_->text = u"[Filter][Keep_Hierarchical]caller";
  manager_->groups = {{u"1", 1, 1}, {u"3", 2, 3}};  // the ancestor group "1" is no parent
  manager_->items->ids = {60, 70, 71, 72};
  // Flags go by item position, so the group of parent 3, positions 2 to 4, takes the last three.
  // The -5 is neither true nor false in COM terms and has to come out as VARIANT_TRUE.
  manager_->items->inFilter = {VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, -5};
  CComPtr<IList> result;
  ASSERT_EQ(Ask(ownerBoundHold_, Parents({3, 7}), result), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(CountOf(result), 2);
  struct Expected {
    std::vector<LONG> ids;
    std::vector<VARIANT_BOOL> flags;
  } expected[] = {{{70, 71, 72}, {VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE}}, {{}, {}}};
  for (LONG i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    CComPtr<IList> list = At(result, i);
    ASSERT_TRUE(list);
    CComPtr<IHierarchySupportList> hierarchy;
    ASSERT_EQ(list->QueryInterface(KxIidOf<IHierarchySupportList>(), reinterpret_cast<void**>(&hierarchy)), S_OK);
    EXPECT_EQ(ListIds(list), expected[i - 1].ids);
    std::vector<VARIANT_BOOL> flags;
    for (LONG p = 1; p <= static_cast<LONG>(expected[i - 1].ids.size()); ++p) {
      // Starts at 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a flag that was
      // never written fails the comparison.
      VARIANT_BOOL flag = 1;
      EXPECT_EQ(hierarchy->get_IsInFilter(p, &flag), S_OK);
      flags.push_back(flag);
    }
    EXPECT_EQ(flags, expected[i - 1].flags);
    std::u16string text;
    // Asking for the hierarchy class checks that the concrete list type changed along with the
    // interface; the filter text keeps its mark.
    EXPECT_NE(SourceOf<CHierarchyListObject>(list, &text), nullptr);
    EXPECT_EQ(text, u"[Filter][Keep_Hierarchical]caller");
  }
  // A list without flags holds only matching items.
  manager_->items->inFilter.clear();
  manager_->groups = {{u"3", 1, 2}};
  ASSERT_EQ(Ask(ownerBoundHold_, Parents({3}), result), S_OK);
  CComPtr<IHierarchySupportList> hierarchy;
  ASSERT_EQ(At(result, 1)->QueryInterface(KxIidOf<IHierarchySupportList>(), reinterpret_cast<void**>(&hierarchy)),
            S_OK);
  for (LONG p = 1; p <= 2; ++p) {
    // Starts as false, so the true expected below has to be written by the list.
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(hierarchy->get_IsInFilter(p, &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE) << p;
  }
}

TEST_F(ChildrenListsTest, NoParentsIsAnEmptyResultWithoutARequest) {
  CComPtr<IList> result;
  ASSERT_EQ(Ask(ownerBoundHold_, Parents({}), result), S_OK);
  // No parents is a success with a real, empty list, so callers can count it without a null check.
  ASSERT_TRUE(result);
  EXPECT_EQ(CountOf(result), 0);
  EXPECT_EQ(manager_->groupListCalls, 0);
  EXPECT_TRUE(filter_->clones.empty());
}

TEST_F(ChildrenListsTest, WhatIsNoFilterOrNoEntityIsRefusedBeforeAnyRequest) {
  // A valid parent comes first in this list, so the bad one is found only if every item is checked
  // before the filter is copied or a request sent.
  CComPtr<IList> withAList = Parents({3});
  CComPtr<fakes::List> inner = kxtest::MakeFake<fakes::List>();
  inner->items = {_variant_t(5L)};
  VARIANT item;
  item.vt = VT_DISPATCH;
  item.pdispVal = static_cast<IList*>(inner.p);
  ASSERT_EQ(withAList->Add(item), S_OK);
  CComPtr<ForeignFilter> foreign = kxtest::MakeFake<ForeignFilter>();
  CComPtr<IList> entities = Parents({3});
  CComPtr<_ISupportGetChildrenLists> children;
  ASSERT_EQ(ownerBoundHold_->QueryInterface(KxIidOf<_ISupportGetChildrenLists>(), reinterpret_cast<void**>(&children)),
            S_OK);
  // These cases go straight to the interface, since Ask would put the fixture's filter in place of
  // a null one.
  struct Case {
    const char* name;
    IKxFilter* filter;
    IList* parents;
  } cases[] = {
      {"no filter", nullptr, entities},
      {"a filter of another component", foreign, entities},
      {"no parents", filter_, nullptr},
      {"a parent that is no entity", filter_, withAList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IList> result;
    EXPECT_EQ(children->GetChildrenLists(c.filter, c.parents, &result), E_INVALIDARG);
    EXPECT_EQ(result, nullptr);
  }
  // Two things are wrong here, the parents list and the null out pointer. E_POINTER shows that the
  // out pointer is checked first.
  EXPECT_EQ(children->GetChildrenLists(filter_, withAList, nullptr), E_POINTER);
  EXPECT_EQ(manager_->groupListCalls, 0);
  EXPECT_TRUE(filter_->clones.empty());
}

TEST_F(ChildrenListsTest, AFactoryWithoutParentKeyFieldRefusesBeforeCopyingTheFilter) {
  IList* result = reinterpret_cast<IList*>(1);
  // Called on the implementation object directly. With no parent-key field there is nothing to
  // narrow or group by, so the refusal comes before the filter is copied, and the field's place in
  // the message is blank.
  EXPECT_EQ(composed_->KxImpl().GetChildrenLists(filter_, Parents({3}), &result), static_cast<HRESULT>(0x8004053Du));
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Filter error in field <  > : This Field can't be filtered");
  EXPECT_TRUE(filter_->clones.empty());
  EXPECT_EQ(manager_->groupListCalls, 0);
}

TEST_F(ChildrenListsTest, AnExtensibleFactoryAsksItsExtensionForTheFieldOnce) {
  CComPtr<IList> result;
  // The parents list is empty, which would otherwise succeed with an empty result. The failure
  // shows that the field name is looked up before the parents are counted.
  ASSERT_EQ(Ask(extensibleHold_, Parents({}), result), static_cast<HRESULT>(0x800403EAu));  // 1002
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Get owner id field name not supported in factory extension.");
  EXPECT_EQ(result, nullptr);

  CComPtr<OwnerFieldExtension> extension = kxtest::MakeFake<OwnerFieldExtension>();
  // Registered after a failed call, so the earlier failure must not be remembered: the next call
  // asks again and succeeds.
  ASSERT_EQ(extensible_->RegisterExtensions({CComPtr<IUnknown>(extension->GetUnknown())}), S_OK);
  for (int call = 0; call < 2; ++call) {
    ASSERT_EQ(Ask(extensibleHold_, Parents({}), result), S_OK) << call;
    EXPECT_EQ(CountOf(result), 0);
  }
  // Two calls led to one question, so the factory keeps the name once it has it, and a later
  // change in the extension's answer would go unnoticed.
  EXPECT_EQ(extension->asked, 1);
  EXPECT_EQ(Text(extensible_->GetOwnerIdFieldName()), u"EXT_PARENT");
}

}  // namespace
}  // namespace factorytest
