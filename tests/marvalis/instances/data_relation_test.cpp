// The data relation of an entity among its asset relations: found as the first relation marked as
// the data, made anew when there is none, its fields written in order and posted; through doubles
// of the asset-relation factory, its filter and its relations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework_seams_doubles.h"
#include "instances/data_relation.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_filters_doubles.h"
#include "framework/list.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/seam_guard.h"
#include "support/fake_object.h"

namespace {

// Every call on the doubles, in order.
std::vector<std::u16string> g_calls;

// Only the two calls a relation receives here are overridden. Both log into g_calls, so field
// writes and the post can be compared as one ordered sequence.
class RelationDouble : public kxtest::FakeRoot, public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>> {
 public:
  BEGIN_COM_MAP(RelationDouble)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseField)
  END_COM_MAP()
  HRESULT put_Field(BSTR name, VARIANT value) override {
    // The value is turned to text in a second variant, leaving the caller's untouched. Numbers and
    // strings then log alike: the id 9 gives "ASR_RELATED_ID=9".
    _variant_t text;
    VariantChangeType(&text, &value, 0, VT_BSTR);
    g_calls.push_back(std::u16string(name) + u"=" + text.bstrVal);
    // The write is logged before the failure is answered, so the failing field is still the last
    // entry in g_calls.
    return std::u16string(name) == failOn ? E_FAIL : S_OK;
  }
  HRESULT Post() override {
    g_calls.push_back(u"Post");
    return S_OK;
  }
  std::u16string failOn;
};

// Stands for the filter that narrows the relations. It does no filtering of its own: put_Filter
// only logs the condition, and NewList answers whatever the test placed in existing.
class FilterDouble : public kxtest::FakeRoot, public KxNotImplemented<IKxFilter2, IDispatchImpl<IKxFilter2>> {
 public:
  BEGIN_COM_MAP(FilterDouble)
    COM_INTERFACE_ENTRY(IKxFilter2)
    COM_INTERFACE_ENTRY2(IKxFilter, IKxFilter2)
    COM_INTERFACE_ENTRY2(IDispatch, IKxFilter2)
  END_COM_MAP()
  HRESULT put_Filter(BSTR field, BSTR value) override {
    g_calls.push_back(std::u16string(u"Filter ") + field + u"=" + value);
    return S_OK;
  }
  HRESULT NewList(IList** list) override {
    HRESULT hr = Global::CreatePlainList(list);
    // An unset existing leaves the list empty, which is the "none yet" case; otherwise it holds
    // exactly one relation. A list that could not be made is answered as the failure it is.
    if (SUCCEEDED(hr) && existing) hr = (*list)->Add(_variant_t(static_cast<IDispatch*>(existing)));
    return hr;
  }
  // Borrowed without a reference: the test's own smart pointer must keep the relation alive while
  // the filter is in use.
  IDispatch* existing = nullptr;
};

class FactoryDouble : public kxtest::FakeRoot, public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>> {
 public:
  BEGIN_COM_MAP(FactoryDouble)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
  END_COM_MAP()
  HRESULT get_Filter(IDispatch** made) override {
    // Success with nothing written to the out pointer, so the code under test has to check the
    // pointer as well as the result.
    if (!filter) return S_OK;
    *made = static_cast<IKxFilter2*>(filter.p);
    (*made)->AddRef();
    return S_OK;
  }
  HRESULT AddItem(VARIANT data, IDispatch** item) override {
    // Null data is logged apart from other data, so the expected calls also prove what AddItem was
    // given.
    g_calls.push_back(data.vt == VT_NULL ? u"AddItem Null" : u"AddItem");
    *item = static_cast<IBaseField*>(added.p);
    (*item)->AddRef();
    return S_OK;
  }
  CComPtr<FilterDouble> filter = kxtest::MakeFake<FilterDouble>();
  CComPtr<RelationDouble> added = kxtest::MakeFake<RelationDouble>();
};

// The relation lists are the framework's plain lists.
class DataRelationTest : public ::testing::Test {
 protected:
  // FilterDouble::NewList makes its list through Global::CreatePlainList, which needs this maker
  // in place before a test body runs.
  void SetUp() override { seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList); }
  void TearDown() override { seams_.Restore(); }
  kxtest::SeamGuards seams_;
};

TEST_F(DataRelationTest, FindingAnswersTheFirstRelationMarkedAsTheDataOrNone) {
  g_calls.clear();
  CComPtr<FactoryDouble> factory = kxtest::MakeFake<FactoryDouble>();
  CComPtr<IDispatch> relation;
  // An empty list is no error: the answer is S_FALSE and the out pointer stays null.
  EXPECT_EQ(Global::FindDataRelation(static_cast<IBaseFactory*>(factory.p), &relation), S_FALSE);
  EXPECT_FALSE(relation);
  CComPtr<RelationDouble> existing = kxtest::MakeFake<RelationDouble>();
  factory->filter->existing = static_cast<IBaseField*>(existing.p);
  relation = nullptr;
  EXPECT_EQ(Global::FindDataRelation(static_cast<IBaseFactory*>(factory.p), &relation), S_OK);
  // Compared as COM objects, since the two pointers may be to different interfaces of one object.
  EXPECT_TRUE(CComPtr<IUnknown>(relation).IsEqualObject(static_cast<IBaseField*>(existing.p)));
  // One filter call for each of the two searches so far; nothing is added or written by searching.
  EXPECT_EQ(g_calls, (std::vector<std::u16string>{u"Filter ASR_THE_DATA=Y", u"Filter ASR_THE_DATA=Y"}));
  relation = nullptr;
  EXPECT_EQ(Global::FindDataRelation(nullptr, &relation), E_POINTER);
  factory->filter = nullptr;
  EXPECT_EQ(Global::FindDataRelation(static_cast<IBaseFactory*>(factory.p), &relation), E_POINTER) << "no filter";
}

TEST_F(DataRelationTest, CreatingWritesTheFieldsInOrderAndPostsANewOrTheExistingRelation) {
  struct Case {
    const char* name;
    bool existing;
    // An empty mapping leaves out the ASR_DATA_MAPPING write; u"a=b" adds it just before Post.
    _variant_t mapping;
    std::vector<std::u16string> calls;
  } cases[] = {
      {"none yet, no mapping", false, _variant_t(),
       {u"Filter ASR_THE_DATA=Y", u"AddItem Null", u"ASR_RELATED_ID=9", u"ASR_RELATED_TYPE=RESOURCES",
        u"ASR_THE_DATA=Y", u"ASR_ORDER=-1", u"Post"}},
      {"one to rewrite, with a mapping", true, _variant_t(u"a=b"),
       {u"Filter ASR_THE_DATA=Y", u"ASR_RELATED_ID=9", u"ASR_RELATED_TYPE=RESOURCES", u"ASR_THE_DATA=Y",
        u"ASR_ORDER=-1", u"ASR_DATA_MAPPING=a=b", u"Post"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls.clear();
    CComPtr<FactoryDouble> factory = kxtest::MakeFake<FactoryDouble>();
    CComPtr<RelationDouble> existing = kxtest::MakeFake<RelationDouble>();
    if (c.existing) factory->filter->existing = static_cast<IBaseField*>(existing.p);
    CComPtr<IDispatch> relation;
    ASSERT_EQ(Global::CreateDataRelation(static_cast<IBaseFactory*>(factory.p), 9, c.mapping, &relation), S_OK);
    EXPECT_EQ(g_calls, c.calls);
    // With an existing relation no AddItem is logged and that same object comes back; otherwise it
    // is the one the factory double hands out.
    IBaseField* expected = c.existing ? static_cast<IBaseField*>(existing.p) : static_cast<IBaseField*>(factory->added.p);
    EXPECT_TRUE(CComPtr<IUnknown>(relation).IsEqualObject(expected));
  }
  g_calls.clear();
  CComPtr<FactoryDouble> failing = kxtest::MakeFake<FactoryDouble>();
  // The third of the field writes fails, so ASR_ORDER and Post must not follow, and the caller
  // gets E_FAIL with no relation.
  failing->added->failOn = u"ASR_THE_DATA";
  CComPtr<IDispatch> relation;
  EXPECT_EQ(Global::CreateDataRelation(static_cast<IBaseFactory*>(failing.p), 9, _variant_t(), &relation), E_FAIL);
  EXPECT_FALSE(relation);
  EXPECT_EQ(g_calls.back(), u"ASR_THE_DATA=Y") << "the first failure ends it: nothing posted";
}

}  // namespace
