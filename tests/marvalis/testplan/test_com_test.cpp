// The test's COM face: the interfaces its map answers, the business-process faces by the test's
// type through the installed maker, the log name of each member, and late binding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kx/dispatch/dispatch_call.h"
#include "support/error_text.h"
#include "framework_seams_doubles.h"
#include "support/fake_object.h"
#include "support/marvalis/log_capture.h"
#include "support/seam_guard.h"
#include "test_plan_fixture.h"
#include "testplan/business_process_maker.h"

namespace {

using plantest::TestPlanTest;

// An interface id together with its name, because the id alone would say little in a failure
// message.
struct NamedIid {
  const char* name;
  IID iid;
};
// Takes the name and the id from the same token, so the two cannot get out of step in the long
// list below.
#define KX_IID(I) NamedIid{#I, KxIidOf<I>()}

// What the business-process maker double hands out: an object that answers every face asked.
class BusinessProcessDouble : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(BusinessProcessDouble)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};
// The count and the last object are globals because the maker is installed as a plain function,
// which has no place to keep state of its own. The test sets the count to 0 before it starts.
int g_made = 0;
// Held without a reference and used only to compare addresses, never to call through.
IUnknown* g_lastMade = nullptr;
// Does not look at the interface id and makes a new object on every call. Missing data is refused,
// so a success also shows that the test handed over its own fields.
HRESULT MakeBusinessProcess(const CRemApiLinkXPtr&, const RefPtr<CKxBaseField>& data, REFIID, void** object) {
  if (data.IsNull()) return E_POINTER;
  ++g_made;
  CComPtr<BusinessProcessDouble> made = kxtest::MakeFake<BusinessProcessDouble>();
  // Stored through the same cast as the pointer given out. The class has more than one base, so
  // another cast could give a different address for the same object, and the comparison in the
  // test would fail. Detach then passes the one reference on to the caller.
  g_lastMade = static_cast<IDispatch*>(made.p);
  *object = static_cast<IDispatch*>(made.Detach());
  return S_OK;
}

class TestComTest : public TestPlanTest {
 protected:
  // A stored test, number 12, of type MANUAL and with its name known, so that "Login" can be read
  // back in the late-bound test.
  CComPtr<ITest3> Stored() {
    AnswerTests({{12, {{"TS_NAME", "Login"}, {"TS_TYPE", "MANUAL"}, {"TS_TEST_VER_STAMP", "3"}}}});
    return Test(12);
  }
};

TEST_F(TestComTest, TheMapAnswersEveryInterfaceOfTheTest) {
  CComPtr<ITest3> test = Stored();
  ASSERT_TRUE(test);
  const NamedIid answered[] = {
      KX_IID(ITest3), KX_IID(ITest2), KX_IID(ITest), KX_IID(ISupportDataRelation), KX_IID(_IBaseField),
      KX_IID(IAlertable2), KX_IID(IFollowUpManager), KX_IID(ILinkable), KX_IID(ICoverable), KX_IID(IBaseField2),
      KX_IID(IBaseField3), KX_IID(IAlertable2Dispatch), KX_IID(IVersionedEntity), KX_IID(IBaselinedEntity),
      KX_IID(ISupportAssetRelations), KX_IID(ISupportAssets), KX_IID(ISupportAssetRepositoryItems),
      KX_IID(ISupportTestParameters), KX_IID(ISupportParameterValues), KX_IID(IBaseField4), KX_IID(ISubtypedEntity),
      KX_IID(ISupportAssetRelations2), KX_IID(ISupportAssetRelations3), KX_IID(IMailableEntity),
      KX_IID(ISupportErrorInfo), KX_IID(IAuditable), KX_IID(IObjectLockingSupport2), KX_IID(_IEntitySupportBatchLock),
      KX_IID(ISupportAssetsInternal), KX_IID(_IBaseFieldInternal2), KX_IID(IBaseField), KX_IID(IDispatch)};
  // Each interface is checked in two ways: the map has to answer it, and the test has to say that
  // it reports errors through it. A caller that asks the second question first would otherwise
  // ignore the error text.
  CComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(test->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
  for (const NamedIid& i : answered) {
    // Declared inside the loop, so the reference to one interface is released before the next is
    // asked for.
    CComPtr<IUnknown> part;
    EXPECT_EQ(test->QueryInterface(i.iid, reinterpret_cast<void**>(&part)), S_OK) << i.name;
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(i.iid), S_OK) << i.name;
  }
}

TEST_F(TestComTest, TheBusinessProcessFacesFollowTheTypeAndTheInstalledMaker) {
  g_made = 0;
  // A new test: the subtype of a stored one cannot change.
  CComPtr<ITest3> test = NewTest();
  ASSERT_TRUE(test);
  CComPtr<IUnknown> face;
  // The type alone rules the face out here. After the change to "flow" the same question still
  // fails for want of a maker, so both conditions are needed.
  EXPECT_EQ(test->QueryInterface(KxIidOf<IBusinessProcess>(), reinterpret_cast<void**>(&face)), E_NOINTERFACE)
      << "a manual test";
  ASSERT_EQ(test->put_Type(CComBSTR(u"flow")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(test->QueryInterface(KxIidOf<IBusinessProcess>(), reinterpret_cast<void**>(&face)), E_NOINTERFACE)
      << "no maker installed";
  kxtest::SeamGuards seams;
  seams.Install(&Global::SetBusinessProcessObjectMaker, &MakeBusinessProcess);
  for (const NamedIid& i : {KX_IID(IBusinessProcess), KX_IID(IBusinessProcess6)}) {
    // Lets go of the object from the turn before, so that its reference is not lost when the
    // pointer is overwritten.
    face = nullptr;
    ASSERT_EQ(test->QueryInterface(i.iid, reinterpret_cast<void**>(&face)), S_OK) << i.name;
    // The caller gets the very object the maker made, with nothing wrapped around it.
    EXPECT_EQ(face.p, g_lastMade) << i.name;
  }
  CComPtr<IDispatch> queried;
  EXPECT_EQ(test->get_QueryBusinessProcessInterface(&queried), S_OK);
  // Two queries and one property make three calls of the maker: an object is made for each request
  // and not kept for the next one.
  EXPECT_EQ(g_made, 3);
  // Takes the maker out again, so that a later test begins with none installed.
  seams.Restore();
}

TEST_F(TestComTest, EachMemberWritesOneRecordUnderItsOwnName) {
  CComPtr<ITest3> test = Stored();
  ASSERT_TRUE(test);
  // The other faces are fetched before any capture begins, so the queries themselves cannot add to
  // the records of a case.
  CComPtr<IVersionedEntity> versioned;
  ASSERT_EQ(test->QueryInterface(KxIidOf<IVersionedEntity>(), reinterpret_cast<void**>(&versioned)), S_OK);
  CComPtr<ICoverable> coverable;
  ASSERT_EQ(test->QueryInterface(KxIidOf<ICoverable>(), reinterpret_cast<void**>(&coverable)), S_OK);
  CComPtr<ISupportAssetsInternal> storage;
  ASSERT_EQ(test->QueryInterface(KxIidOf<ISupportAssetsInternal>(), reinterpret_cast<void**>(&storage)), S_OK);
  CComPtr<ISupportParameterValues> values;
  ASSERT_EQ(test->QueryInterface(KxIidOf<ISupportParameterValues>(), reinterpret_cast<void**>(&values)), S_OK);
  CComPtr<IFollowUpManager> followUp;
  ASSERT_EQ(test->QueryInterface(KxIidOf<IFollowUpManager>(), reinterpret_cast<void**>(&followUp)), S_OK);
  // `log` is the name the member writes, which is not always its own: Refresh writes RefreshEx,
  // CoverRequirementEx writes CoverRequirement, and VCS and VC share get_Vcs. The calls drop their
  // results, because this test is about the record and not about whether the member succeeds.
  struct Case {
    const char* name;
    std::function<void()> call;
    const char16_t* log;
  } cases[] = {
      {"Refresh", [&] { test->Refresh(); }, u"RefreshEx"},
      {"VCS", [&] { CComPtr<IDispatch> out; test->get_VCS(&out); }, u"get_Vcs"},
      {"VC", [&] { CComPtr<IDispatch> out; versioned->get_VC(&out); }, u"get_Vcs"},
      {"CoverRequirementEx", [&] { coverable->CoverRequirementEx(_variant_t(LONG{4}), CComBSTR(u""), VARIANT_FALSE); },
       u"CoverRequirement"},
      {"Name", [&] { CComBSTR out; test->get_Name(&out); }, u"get_Name"},
      {"FolderId", [&] { LONG out = 0; test->get_FolderId(&out); }, u"get_FolderId"},
      {"ServerRepositoryPath", [&] { CComBSTR out; storage->get_ServerRepositoryPath(&out); },
       u"get_ServerRepositoryPath"},
      {"ClientRepositoryPath", [&] { CComBSTR out; storage->get_ClientRepositoryPath(&out); },
       u"get_ClientRepositoryPath"},
      {"ParameterValueFactory", [&] { CComPtr<IDispatch> out; values->get_ParameterValueFactory(&out); },
       u"get_ParameterValueFactory"},
      {"HasFollowUp", [&] { VARIANT_BOOL out = VARIANT_FALSE; followUp->HasFollowUp(&out); }, u"HasFollowUp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, made just before the call, so it holds only what this one
    // member wrote.
    kxtest::LogCapture log;
    c.call();
    // The member records, without the trace lines of the layers below.
    std::vector<std::u16string> members;
    for (const std::u16string& method : log.Methods()) {
      // Names with "::" in them come from the layers below, and empty ones name no member, so both
      // are left out.
      if (!method.empty() && method.find(u"::") == std::u16string::npos) members.push_back(method);
    }
    // Compared as a whole list, so a second record fails the test just as a missing one or a wrong
    // name does.
    EXPECT_EQ(members, std::vector<std::u16string>{c.log});
    // Takes away the error text the call may have left, so that it does not carry over into the
    // next case.
    kxtest::TakeErrorDescription();
  }
}

TEST_F(TestComTest, TheNameIsReachedLateBound) {
  CComPtr<ITest3> test = Stored();
  ASSERT_TRUE(test);
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(test->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // The member is looked up by its name at run time, as a script would do it, and not through the
  // ITest3 interface.
  const _variant_t name = KxDispatchCall(dispatch, u"Name", DISPATCH_PROPERTYGET);
  // The type has to be checked first: bstrVal is one member of a union and holds a string only
  // when vt is VT_BSTR.
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(name.bstrVal), u"Login");
}

}  // namespace
