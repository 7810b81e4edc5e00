// The context connection that KxAPI_CurrentTSTest makes once for the current project, the test
// instances it hands out, and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_fixture.h"
#include "kx/safearray.h"
#include "support/brisquet/fake_project.h"

namespace {

using brisquet_test::Requests;
using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::LateCall;
using kxtest::LateFailure;
using kxtest::LateObject;

// Two connections are in play: `current` is the open project's connection, placed in the module
// state, and `first` is the one a test serves for the library to create as context connection.
// From `first` the way leads through its test set factory to set 44, then to the instances and to
// the single instance handed out.
class ContextConnectionTest : public brisquet_test::ConnectionTest {
 protected:
  void SetUp() override {
    brisquet_test::ConnectionTest::SetUp();
    // Both flags stand for a connected server with an open project; a test that clears the second
    // one gets answer 1.
    current.state->connected = true;
    current.state->projectConnected = true;
    State().connection = _variant_t(static_cast<IDispatch*>(current.object));
    State().version = 900;
    State().serverName = u"qa-host";
    State().domainName = u"QA";
    State().projectName = u"Shop";
    State().userName = u"ann";
    State().password.Set(u"secret");
    // Makes the path Folder\Smoke known with the key 44, the same key under which the set is
    // stored in the factory below.
    State().testSetIds.push_back(u"Folder\\Smoke=44");
    // The context connection's test set 44 and its instances; Item records its designator.
    CComPtr<IDispatch> heldSets(sets.object);
    // The lambda captures a counting pointer, so the handler keeps its object alive by itself, and
    // each answer gets a reference of its own.
    first.object->OnGet(u"TestSetFactory", [heldSets](LateCall&) { return _variant_t(static_cast<IDispatch*>(heldSets)); });
    // The handlers do nothing, but the two properties must accept a value; the journal still
    // records the writes, which a test below counts.
    first.object->OnPut(u"IgnoreHtmlFormat", [](LateCall&) {}).OnPut(u"KeepConnection", [](LateCall&) {});
    sets.items[44] = Dispatch(set.object);
    CComPtr<IDispatch> heldInstances(instances);
    set.object->OnGet(u"TSTestFactory", [heldInstances](LateCall&) { return _variant_t(static_cast<IDispatch*>(heldInstances)); });
    CComPtr<IDispatch> heldInstance(instance.object);
    // The same instance comes back whatever is asked for, so the returned object alone proves
    // little; the recorded designator shows which test and instance were requested.
    instances->OnMethod(u"Item", [this, heldInstance](LateCall& call) {
      designators.push_back(Designator(call.Arg(0)));
      return _variant_t(static_cast<IDispatch*>(heldInstance));
    });
  }
  // "test,instance" of an array designator, else "other".
  static std::string Designator(const _variant_t& value) {
    if (value.vt != (VT_ARRAY | VT_VARIANT)) return "other";
    // Starts as an empty range, so if the bounds cannot be read the loop below does not run.
    LONG lower = 1, upper = 0;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    // The bounds become part of the text, so a change of the array's base shows up too: test 7 and
    // instance 3 in an array from 0 to 1 give "0..1:7,3". An element that is not a VT_I4 appears
    // as "?".
    std::string text = std::to_string(lower) + ".." + std::to_string(upper) + ":";
    for (LONG i = lower; i <= upper; ++i) {
      _variant_t element;
      SafeArrayGetElement(value.parray, &i, &element);
      text += (element.vt == VT_I4 ? std::to_string(element.lVal) : "?") + (i < upper ? "," : "");
    }
    return text;
  }
  int32_t CurrentTSTest(const char* testSet, int32_t testKey, int32_t instanceNumber) {
    VARIANT out;
    VariantInit(&out);
    const int32_t result = KxAPI_CurrentTSTest(testSet, testKey, instanceNumber, &out);
    // A plain pointer noted for comparison only. It owns nothing, and the reference in the VARIANT
    // is dropped on the next line.
    handedOut = out.vt == VT_DISPATCH ? out.pdispVal : nullptr;
    VariantClear(&out);
    return result;
  }

  kxtest::FakeConnection current{journal, u"Current"};
  kxtest::FakeFactory sets{journal, u"Sets"};
  FakeEntity set{journal, u"Set", 44};
  CComPtr<LateObject> instances = LateObject::Make(u"Instances", journal);
  FakeEntity instance{journal, u"Instance", 9};
  std::vector<std::string> designators;
  IDispatch* handedOut = nullptr;
};

TEST_F(ContextConnectionTest, TheFirstCallConnectsAContextConnectionThatTheNextReuses) {
  classes.Serve(CLSID_KxConnection, first.object);
  ASSERT_EQ(CurrentTSTest("Folder\\Smoke", 7, 3), 0) << LastError();
  EXPECT_EQ(handedOut, static_cast<IDispatch*>(instance.object));
  EXPECT_EQ(designators, std::vector<std::string>{"0..1:7,3"});
  EXPECT_EQ(classes.Created(CLSID_KxConnection), 1);
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].context, static_cast<DWORD>(CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER));
  EXPECT_EQ(journal->Matching("Class1.InitConnectionEx"), std::vector<std::string>{"Class1.InitConnectionEx(qa-host)"});
  EXPECT_EQ(journal->Matching("Class1.ConnectProjectEx"),
            std::vector<std::string>{"Class1.ConnectProjectEx(QA, Shop, ann, secret)"});
  // Only the number of writes is checked here, not the value written.
  EXPECT_EQ(journal->Matching("Class1.IgnoreHtmlFormat=").size(), 1u);
  EXPECT_EQ(journal->Matching("Class1.KeepConnection=").size(), 1u);

  ASSERT_EQ(CurrentTSTest("Folder\\Smoke", 7, 4), 0) << LastError();
  // Still one creation after the second call, while the designator below is a new one: the
  // connection is reused, the instance is looked up afresh.
  EXPECT_EQ(classes.Created(CLSID_KxConnection), 1);
  EXPECT_EQ(designators.back(), "0..1:7,4");

  // Disconnecting lets it go: the fake's count is back where it was before the first call.
  const ULONG held = first.object->References();
  EXPECT_EQ(KxAPI_Disconnect(), 0);
  EXPECT_EQ(first.object->References(), held - 1);
  EXPECT_EQ(State().contextConnection.vt, VT_EMPTY);
}

TEST_F(ContextConnectionTest, InstanceMinus1TakesTheLowestInstanceAndAnUnknownSetAnswers2) {
  classes.Serve(CLSID_KxConnection, first.object);
  // The rows are deliberately unsorted: 3, 2, 5. Taking the first would give 3 and the last 5, so
  // only a search for the lowest yields 2.
  current.state->table = {{u"TC_TEST_INSTANCE"}, {{_variant_t(3L)}, {_variant_t(2L)}, {_variant_t(5L)}}};
  ASSERT_EQ(CurrentTSTest("Folder\\Smoke", 7, -1), 0) << LastError();
  EXPECT_EQ(designators, std::vector<std::string>{"0..1:7,2"});

  current.state->table = {{u"CY_CYCLE"}, {}};
  // Unlike Folder\Smoke, this name is not among the known ids, and the result table has no row for
  // it, so the set cannot be found.
  EXPECT_EQ(CurrentTSTest("Name", 7, 1), 2);
  EXPECT_EQ(LastError(), "Wrong TestSet name:Name");
}

TEST_F(ContextConnectionTest, AClosedCurrentProjectAnswers1AndKeepsNoContextConnection) {
  classes.Serve(CLSID_KxConnection, first.object);
  ASSERT_EQ(CurrentTSTest("Folder\\Smoke", 7, 3), 0) << LastError();
  current.state->projectConnected = false;
  // The first call had made a context connection; finding the project closed, this one answers 1
  // and also drops it, as the empty variant below shows.
  EXPECT_EQ(CurrentTSTest("Folder\\Smoke", 7, 3), 1);
  EXPECT_EQ(LastError(), "Connection is not available.");
  EXPECT_EQ(State().contextConnection.vt, VT_EMPTY);

  // The project is still closed, yet the answer is now 2 with the text about support: the version
  // is judged before the connection.
  State().version = 600;
  EXPECT_EQ(CurrentTSTest("Folder\\Smoke", 7, 3), 2);
  EXPECT_EQ(LastError(), "KxAPI_CurrentTSTest is not supported");
}

// Each failed class adds its text behind its own prefix, parted by a blank line. Unlike
// KxServerInitInstance, this export adds no installation advice when all three fail.
TEST_F(ContextConnectionTest, TheFailuresOfTheClassesAreGatheredInOrder) {
  classes.Refuse(CLSID_KxConnection, REGDB_E_CLASSNOTREG, u"a");
  classes.Refuse(kConnectionClsid750, REGDB_E_CLASSNOTREG, u"b");
  classes.Refuse(kConnectionClsid720, REGDB_E_CLASSNOTREG, u"c");
  EXPECT_EQ(CurrentTSTest("Folder\\Smoke", 7, 3), 2);
  EXPECT_EQ(LastError(), "Kx8.0: a\r\n\r\nKx7.6: b\r\n\r\nKx7.2: c");
  EXPECT_EQ(State().contextConnection.vt, VT_EMPTY);
}

TEST_F(ContextConnectionTest, TheSurrogateSettingAsksTheFirstClassAsALocalServerAlone) {
  WriteIni("[?zel_surrogateprocess?]\r\nEnable=1\r\n");
  classes.Serve(CLSID_KxConnection, first.object);
  ASSERT_EQ(CurrentTSTest("Folder\\Smoke", 7, 3), 0) << LastError();
  // One request is enough, since the first class is served. Without the ini entry the same request
  // also allows an in-process server, as the first test shows.
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].context, static_cast<DWORD>(CLSCTX_LOCAL_SERVER));
}

TEST_F(ContextConnectionTest, AFailedProjectOpeningAnswers2WithItsMessage) {
  classes.Serve(CLSID_KxConnection, first.object);
  // The object can be created and only opening the project fails. The call then answers 2, and the
  // half-made connection is not kept in the state.
  first.object->Fail(u"ConnectProjectEx", E_FAIL, u"Project is locked");
  EXPECT_EQ(CurrentTSTest("Folder\\Smoke", 7, 3), 2);
  EXPECT_EQ(LastError(), "Project is locked");
  EXPECT_EQ(State().contextConnection.vt, VT_EMPTY);
}

TEST_F(ContextConnectionTest, AFailedProjectOpeningAfterAFailedClassKeepsBothTexts) {
  classes.Refuse(CLSID_KxConnection, REGDB_E_CLASSNOTREG, u"a");
  classes.Serve(kConnectionClsid750, second.object);
  second.object->Fail(u"ConnectProjectEx", E_FAIL, u"Project is locked");
  EXPECT_EQ(CurrentTSTest("Folder\\Smoke", 7, 3), 2);
  // The creation failure carries its class prefix, the opening failure does not. No text of the
  // third class follows, so a failed opening ends the search instead of moving on to the next
  // class.
  EXPECT_EQ(LastError(), "Kx8.0: a\r\n\r\nProject is locked");
}

}  // namespace
