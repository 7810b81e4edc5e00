// The test's coverage: the removal of requirements (its argument forms and refusals, the request,
// the counts told to both sides) and the list of the requirements it covers, through a double of
// the link's requirement factory (the requirements are not built yet).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/factory_binding.h"
#include "connection/user_session.h"
#include "framework_seams_doubles.h"
#include "instances_entities_doubles.h"
#include "kx/safearray.h"
#include "metadata_filters_doubles.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/error_text.h"
#include "runtime/ids/extensible_id.h"
#include "support/fake_object.h"
#include "test_plan_fixture.h"

namespace {

using kxtest::FieldItems;
using plantest::TestPlanTest;

// A requirement: its ID.
class RequirementDouble : public kxtest::FakeRoot, public KxNotImplemented<IReq, IDispatchImpl<IReq>> {
 public:
  // IReq is the one branch behind all the entries: IBaseField and IDispatch are answered with the
  // IReq pointer, so the object looks the same whichever interface a caller asks for.
  BEGIN_COM_MAP(RequirementDouble)
    COM_INTERFACE_ENTRY(IReq)
    COM_INTERFACE_ENTRY2(IBaseField, IReq)
    COM_INTERFACE_ENTRY2(IDispatch, IReq)
  END_COM_MAP()
  HRESULT get_ID(VARIANT* id) override {
    // The type and value are written straight into the caller's VARIANT without clearing it, so it
    // must not own anything beforehand.
    id->vt = VT_I4;
    id->lVal = value;
    return S_OK;
  }
  LONG value = 0;
};

// An object that is no requirement.
class OtherDouble : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  // Only IDispatch is in the map, so a query for IReq fails. That makes this double a valid object
  // argument that is still no requirement.
  BEGIN_COM_MAP(OtherDouble)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

// A factory's filter: the conditions and cross filters set, and a text made of them.
class FilterDouble : public kxtest::FakeRoot, public KxNotImplemented<IKxFilter, IDispatchImpl<IKxFilter>> {
 public:
  BEGIN_COM_MAP(FilterDouble)
    COM_INTERFACE_ENTRY(IKxFilter)
    COM_INTERFACE_ENTRY2(IDispatch, IKxFilter)
  END_COM_MAP()
  HRESULT put_Filter(BSTR field, BSTR value) override {
    // Text is appended in call order: condition A=1 followed by cross filter B=2 gives
    // "[A=1][X:B=2]". Order and repeats therefore stay visible in what NewList records.
    text += std::u16string(u"[") + field + u"=" + value + u"]";
    return S_OK;
  }
  HRESULT put_XFilter(BSTR type, BSTR value) override {
    // The "X:" mark keeps a cross filter apart from a condition on a field of the same name.
    text += std::u16string(u"[X:") + type + u"=" + value + u"]";
    return S_OK;
  }
  HRESULT get__Text(BSTR* value) override {
    *value = SysAllocString(text.c_str());
    return S_OK;
  }
  std::u16string text;
};

// The link's requirement factory: Item of an id answers a requirement; NewList records its text.
class RequirementFactoryDouble : public kxtest::FakeRoot,
                                 public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>>,
                                 public IKxFactoryLinkBinding {
 public:
  BEGIN_COM_MAP(RequirementFactoryDouble)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
    COM_INTERFACE_ENTRY(IKxFactoryLinkBinding)
  END_COM_MAP()
  HRESULT BindToLink(const CRemApiLinkXPtr&) override { return S_OK; }
  HRESULT SetFieldType(const CObjectTypeInfo*) override { return S_OK; }
  HRESULT get_Item(VARIANT id, IDispatch** item) override {
    _variant_t number;
    // The id may come as a number or as text holding one, as both convert to VT_I4. Anything else
    // is refused before a requirement is made, and *item stays as it was.
    if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return E_INVALIDARG;
    CComPtr<RequirementDouble> made = kxtest::MakeFake<RequirementDouble>();
    made->value = number.lVal;
    *item = static_cast<IReq*>(made.Detach());
    return S_OK;
  }
  // Each call makes a new filter and hands its reference to the caller, so conditions set for one
  // list cannot show up in the text of the next.
  HRESULT get_Filter(IDispatch** filter) override {
    *filter = static_cast<IKxFilter*>(kxtest::MakeFake<FilterDouble>().Detach());
    return S_OK;
  }
  HRESULT put_FetchLevel(BSTR field, SHORT level) override {
    levels.push_back(std::u16string(field) + u"=" + KxFromUtf8(std::to_string(level)));
    return S_OK;
  }
  HRESULT NewList(BSTR filter, IList** list) override {
    lists.push_back(filter);
    HRESULT hr = Global::CreatePlainList(list);
    // The list holds the ids 4 and 5 whatever the filter says. The cover count of 2 expected by
    // the list test comes from here.
    for (LONG id : {4, 5}) {
      // Leaves the loop with the first failure still in hr, and also skips it when the list itself
      // could not be made.
      if (FAILED(hr)) break;
      hr = (*list)->Add(_variant_t(id));
    }
    return hr;
  }
  std::vector<std::u16string> levels;
  std::vector<std::u16string> lists;
};

// The creator is installed as a plain function with no context of its own, so it reaches the
// double through this global. The tests read the recorded levels and lists from it too.
CComPtr<RequirementFactoryDouble> g_requirements;
// Needs g_requirements to be set, as SetUp does. The caller gets a reference of its own next to
// the global one.
HRESULT MakeRequirements(IDispatch** factory) {
  *factory = static_cast<IBaseFactory*>(g_requirements.p);
  (*factory)->AddRef();
  return S_OK;
}

using plantest::Array;

class TestCoverageTest : public TestPlanTest {
 protected:
  void SetUp() override {
    TestPlanTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the seams are used.
    if (HasFatalFailure()) return;
    g_requirements = kxtest::MakeFake<RequirementFactoryDouble>();
    testSeams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kReq, &MakeRequirements);
  }
  // The base is torn down first, so the double is still there for whatever that teardown releases.
  void TearDown() override {
    TestPlanTest::TearDown();
    g_requirements = nullptr;
  }
  CComPtr<ITest3> Stored() {
    AnswerTests({{12, {{"TS_NAME", "Login"}}}});
    return Test(12);
  }
};

TEST_F(TestCoverageTest, RefusedArgumentsSendNothing) {
  CComPtr<ITest3> test = Stored();
  ASSERT_TRUE(test);
  VARIANT empty;
  empty.vt = VT_BYREF | VT_VARIANT;
  // The reference variant holds only the address of inner, so inner has to live as long as the
  // table of cases.
  _variant_t inner;
  empty.pvarVal = &inner;
  CComPtr<OtherDouble> other = kxtest::MakeFake<OtherDouble>();
  struct Case {
    const char* name;
    _variant_t argument;
    HRESULT expected;
    std::u16string message;
  } cases[] = {
      {"empty", _variant_t(), E_INVALIDARG, u""},
      {"a reference to an empty one", _variant_t(empty), E_INVALIDARG, u""},
      {"an object that is no requirement", _variant_t(static_cast<IDispatch*>(other.p)), KX_HR(0x80040503u),
       u"Invalid object has been passed."},
      {"an array holding one", Array({_variant_t(LONG{4}), _variant_t(static_cast<IDispatch*>(other.p))}),
       KX_HR(0x80040503u), u"Invalid object has been passed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test->RemoveCoverage(c.argument), c.expected);
    // The two empty arguments are checked by their result alone; the object cases must leave a
    // text as well.
    if (!c.message.empty()) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.message);
    }
  }
  // Counted once after the loop, so it holds for every case. In the array case the valid id 4
  // comes first, and still no request goes out for it.
  EXPECT_EQ(Server().CallCount("RemoveReqCover"), 0u);
}

TEST_F(TestCoverageTest, RemovingSendsTheIdsAndTellsBothSidesTheirCounts) {
  CComPtr<ITest3> test = Stored();
  ASSERT_TRUE(test);
  CKxUserSession* session = ServerLink().UserSession();
  const CExtensibleID key(session->DomainName(), session->ProjectName(), 4, CBstr(u"REQ"));
  // The listener is given the key of requirement 4, which is the one the queued answer reports a
  // count for.
  plantest::KindListener requirement(ServerLink(), 7, key.ToString().GetString());
  CComPtr<RequirementDouble> five = kxtest::MakeFake<RequirementDouble>();
  five->value = 5;
  // The answer is two records in a row, one for each side: COVER_COUNT 2 belongs to requirement 4
  // and TEST_COVER_COUNT 6 to test 12. Requirement 5 gets no record.
  Server().Enqueue("RemoveReqCover",
                   kxtest::TextAnswer(kxtest::WriteFieldRecord({{"REQID", "4"}, {"COVER_COUNT", "2"}}) +
                                      kxtest::WriteFieldRecord({{"TESTID", "12"}, {"TEST_COVER_COUNT", "6"}})));
  // One array mixes a bare id with a requirement object. The object is asked for its ID, and both
  // end up in a single request as "4,5".
  EXPECT_EQ(test->RemoveCoverage(Array({_variant_t(LONG{4}), _variant_t(static_cast<IDispatch*>(static_cast<IReq*>(five.p)))})),
            S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  const std::vector<FieldItems> requests = Requests("RemoveReqCover");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (FieldItems{{"REQ", "N"}, {"ID", "4,5"}, {"TESTID", "12"}}));
  // What was heard reads as the event, a blank and the text, so "11 2" is event 11 with the count
  // 2.
  EXPECT_EQ(requirement.Heard(), std::vector<std::u16string>{u"11 2"}) << "the requirement's count";
  EXPECT_EQ(Data(test).CoverCount(), 6) << "the test's own count";
}

TEST_F(TestCoverageTest, TheCoverListIsTheRequirementFactorysForcedListCrossedWithThisTest) {
  CComPtr<ITest3> test = Stored();
  ASSERT_TRUE(test);
  CComPtr<IList> list;
  ASSERT_EQ(test->GetCoverList(&list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_TRUE(list);
  EXPECT_EQ(g_requirements->levels, std::vector<std::u16string>{u"RQ_REQ_COMMENT=0"});
  ASSERT_EQ(g_requirements->lists.size(), 1u);
  const std::u16string& text = g_requirements->lists[0];
  // rfind from position 0 finds the mark only at the very start, so this is a prefix check.
  EXPECT_EQ(text.rfind(u"[force_refresh]", 0), 0u) << KxToUtf8(text);
  EXPECT_NE(text.find(u"[X:REQ-TEST="), std::u16string::npos) << KxToUtf8(text);
  EXPECT_NE(text.find(u"TS_TEST_ID"), std::u16string::npos) << KxToUtf8(text);
  // The test had no cover count in its record; 2 is the number of items the factory double put
  // into its list.
  EXPECT_EQ(Data(test).CoverCount(), 2) << "the list's count";
}

}  // namespace
