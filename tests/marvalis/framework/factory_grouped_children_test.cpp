// GetChildrenLists of the owner-bound composed factory through its real grouping manager against
// the loopback server: the narrowed copy of the caller's filter grouped by the parent-key field,
// the grouped reply read into groups, and the lists cut from the fetch's items by the groups'
// positions. The filter is a double that answers as the system's filter objects do.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "child_factory_fixture.h"
#include "framework_seams_doubles.h"
#include "kx/com/combstr.h"
#include "metadata_filters.h"
#include "metadata_filters_doubles.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "support/error_text.h"
#include "support/server/field_record.h"

namespace factorytest {
namespace {

// IKxFilter2 and IKxFilter, with the internal store and clone; its text is "[Filter]" and one
// record of its conditions.
class GroupableFilter : public kxtest::FakeRoot,
                        public KxNotImplemented<IKxFilter2, KxNotImplemented<IDispatch, IKxFilter2>>,
                        public _IKxFilterInternal2 {
 public:
  BEGIN_COM_MAP(GroupableFilter)
    COM_INTERFACE_ENTRY2(IKxFilter, IKxFilter2)
    COM_INTERFACE_ENTRY(IKxFilter2)
    COM_INTERFACE_ENTRY2(IDispatch, IKxFilter2)
    COM_INTERFACE_ENTRY(_IKxFilterInternal2)
  END_COM_MAP()
  HRESULT get_Filter(BSTR column, BSTR* condition) override {
    const auto found = conditions.find(column ? column : u"");
    *condition = found == conditions.end() ? nullptr : SysAllocString(found->second.c_str());
    return found == conditions.end() ? S_FALSE : S_OK;
  }
  HRESULT get__Text(BSTR* text) override {
    CFRec record;
    for (const auto& [column, condition] : conditions) record.AddItem(column.c_str(), condition.c_str());
    *text = SysAllocString((u"[Filter]" + std::u16string(record.GetRecordString().GetString())).c_str());
    return S_OK;
  }
  HRESULT _put_Filter(BSTR column, BSTR condition) override {
    conditions[column ? column : u""] = condition ? condition : u"";
    return S_OK;
  }
  HRESULT _get_Clone(IDispatch** clone) override {
    CComPtr<GroupableFilter> made = kxtest::MakeFake<GroupableFilter>();
    made->conditions = conditions;
    *clone = static_cast<IKxFilter2*>(made.Detach());
    return S_OK;
  }
  std::map<std::u16string, std::u16string> conditions;
};

class GroupedChildrenTest : public ChildFactoryFixture {
 protected:
  CComPtr<IList> Parents(const std::vector<LONG>& ids) {
    CComPtr<IList> list;
    EXPECT_EQ(Global::CreatePlainList(&list), S_OK);
    for (LONG id : ids) {
      CComPtr<IDispatch> parent = Parent(id);
      VARIANT item;
      item.vt = VT_DISPATCH;
      item.pdispVal = parent;
      EXPECT_EQ(list->Add(item), S_OK);
    }
    return list;
  }
  static std::vector<LONG> ListIds(IList* list) {
    CComPtr<_IListEx> ex;
    CComPtr<IList> ids;
    if (FAILED(list->QueryInterface(KxIidOf<_IListEx>(), reinterpret_cast<void**>(&ex))) || FAILED(ex->GetIdList(&ids)))
      return {-1};
    std::vector<LONG> found;
    LONG count = 0;
    ids->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t id;
      ids->get_Item(i, &id);
      found.push_back(id.vt == VT_I4 ? id.lVal : -999);
    }
    return found;
  }
};

TEST_F(GroupedChildrenTest, TheRealManagerCutsEachParentsChildrenFromTheGroupedReply) {
  ASSERT_EQ(ownerBound_->grouping, nullptr);  // the factory's own grouping manager
  AnswerEveryFetch(kxtest::WriteFieldRecord({{"BG_PARENT_ID", "3"}, {"COUNT", "2"}}) +
                   kxtest::WriteFieldRecord({{"BG_PARENT_ID", "7"}, {"COUNT", "1"}}) + IdRecord(70) + IdRecord(71) +
                   IdRecord(72));
  CComPtr<GroupableFilter> filter = kxtest::MakeFake<GroupableFilter>();
  CComPtr<_ISupportGetChildrenLists> children;
  ASSERT_EQ(ownerBoundHold_->QueryInterface(KxIidOf<_ISupportGetChildrenLists>(), reinterpret_cast<void**>(&children)),
            S_OK);
  CComPtr<IList> result;
  ASSERT_EQ(children->GetChildrenLists(filter, Parents({3, 7, 12}), &result), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  LONG count = 0;
  ASSERT_EQ(result->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);
  const std::vector<std::vector<LONG>> expected = {{70, 71}, {72}, {}};
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(result->get_Item(i, &item), S_OK);
    CComPtr<IList> list;
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list)), S_OK);
    EXPECT_EQ(ListIds(list), expected[static_cast<size_t>(i - 1)]) << i;
  }
  // One grouped request: the narrowed copy's text as IDS, grouped by the parent-key field.
  EXPECT_EQ(Fetches(), 1u);
  const FieldItems sent = ListRequest();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, "GROUPING");
  EXPECT_NE(sent[0].second.find("BG_PARENT_ID"), std::string::npos);
  EXPECT_EQ(sent[1].first, "IDS");
  EXPECT_NE(sent[1].second.find("3 Or 7 Or 12"), std::string::npos);
  EXPECT_TRUE(filter->conditions.empty()) << "the caller's filter is left alone";
}

}  // namespace
}  // namespace factorytest
