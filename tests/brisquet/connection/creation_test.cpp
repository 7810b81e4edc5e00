/*
 * Checks how KxServerInitInstance and its Ex form settle on one of three connection classes. A
 * test serves or refuses the classes, or writes an ini file, calls the export and then reads the
 * version, the error text, the fakes' journal and the recorded activation requests. The classes
 * are tried in a fixed order and each failure leaves a text, so an error text can be present
 * although the call answered 0.
 */
#include <gtest/gtest.h>

#include "connection_fixture.h"
#include "kx/environment.h"

namespace {

using brisquet_test::ConnectionTest;
using brisquet_test::Requests;
using Calls = std::vector<std::string>;

// Expected when no class can be made: alone after the Ex export, and followed by the old server's
// text after KxServerInitInstance.
const std::string kSentences =
    "Your connection to the Zenthra server failed.\r\nYou must install the latest Lanthorn Add-in.\r\nTo install, on "
    "the main Zenthra Login window, click the Add-in Page link. Then click the Lanthorn link. On the Lanthorn Add-in "
    "page, click the Download Add-in link to download the add-in.";

class CreationTest : public ConnectionTest {};

TEST_F(CreationTest, TheFirstClassThatCanBeMadeIsTakenWithItsVersionAndTheTextsOfTheOnesBefore) {
  const struct {
    const char* name;
    bool serve1, serve2, serve3;
    bool connected;  // the served object's Connected before initialisation
    int32_t result;
    int32_t version;
    // Empty for the object that already reports itself connected: it is taken as it is, without an
    // Init call.
    Calls inits;
    std::string text;
  } cases[] = {
      {"class 1", true, true, true, false, 0, 1250, {"Class1.InitConnectionEx(qa-host)"}, ""},
      {"class 1 already connected", true, false, false, true, 0, 1250, {}, ""},
      {"class 2", false, true, true, false, 0, 750, {"Class2.InitConnectionEx(qa-host)"}, "Kx8.0: one"},
      {"class 3 only", false, false, true, false, 0, 720, {"Class3.InitConnection(qa-host, , )"},
       "Kx8.0: one\r\n\r\nKx7.6: two"},
      {"none", false, false, false, false, 1, -1, {}, kSentences + "\r\n\r\nKx6.*: The old-server back end is not available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs a fresh module state, since a call that finds an object already there creates
    // nothing.
    ModuleEnd();
    ModuleStart();
    journal->Clear();
    kxtest::ConnectionClasses registered;
    // The flag goes to all three fakes, whichever of them the row serves, so nothing is left over
    // from the row before.
    for (auto* fake : {&first, &second, &third}) fake->state->connected = c.connected;
    if (c.serve1) registered.Serve(CLSID_KxConnection, first.object); else registered.Refuse(CLSID_KxConnection, REGDB_E_CLASSNOTREG, u"one");
    if (c.serve2) registered.Serve(kConnectionClsid750, second.object); else registered.Refuse(kConnectionClsid750, REGDB_E_CLASSNOTREG, u"two");
    if (c.serve3) registered.Serve(kConnectionClsid720, third.object); else registered.Refuse(kConnectionClsid720, REGDB_E_CLASSNOTREG, u"three");

    EXPECT_EQ(KxServerInitInstance("ignored", "qa-host"), c.result);
    EXPECT_EQ(GetKxVersion(), c.version);
    // The prefix catches both InitConnection and InitConnectionEx. The calls are gathered class by
    // class, not in order of time, which is enough because a row expects at most one.
    Calls inits = journal->Matching("Class1.Init");
    for (const auto& prefix : {"Class2.Init", "Class3.Init"}) {
      for (const auto& call : journal->Matching(prefix)) inits.push_back(call);
    }
    EXPECT_EQ(inits, c.inits);
    EXPECT_EQ(LastError(), c.text);
    ModuleEnd();
  }
}

// A failed call does not block later ones: after two failures the same export succeeds once the
// first class is served.
TEST_F(CreationTest, TheExExportLeavesTheOldServerTextOutAndASecondCallCreatesNothing) {
  {
    kxtest::ConnectionClasses refused;
    refused.Refuse(CLSID_KxConnection, REGDB_E_CLASSNOTREG, u"one");
    refused.Refuse(kConnectionClsid750, REGDB_E_CLASSNOTREG, u"two");
    refused.Refuse(kConnectionClsid720, REGDB_E_CLASSNOTREG, u"three");
    EXPECT_EQ(KxServerInitInstanceEx("qa-host", 30, 0), 1);
    EXPECT_EQ(LastError(), kSentences);
    EXPECT_EQ(KxServerInitInstance(nullptr, nullptr), 1);  // null texts read as ""
    EXPECT_EQ(State().serverName, u"");
  }

  kxtest::ConnectionClasses served;
  served.Serve(CLSID_KxConnection, first.object);
  EXPECT_EQ(KxServerInitInstance("", "qa-host"), 0);
  EXPECT_EQ(KxServerInitInstance("", "qa-host"), 0);
  // Two successful calls but one creation: the second call answers 0 with the object of the first.
  EXPECT_EQ(served.Created(CLSID_KxConnection), 1);
}

TEST_F(CreationTest, EnableAsksTheFirstClassAsALocalServerAloneAndTheOthersInProcessOrLocal) {
  WriteIni("[?zel_surrogateprocess?]\r\nEnable=1\r\n");
  // Refusing the first two classes drives a single call through all three, so one run shows the
  // context asked for each of them.
  classes.Refuse(CLSID_KxConnection, REGDB_E_CLASSNOTREG, u"one");
  classes.Refuse(kConnectionClsid750, REGDB_E_CLASSNOTREG, u"two");
  classes.Serve(kConnectionClsid720, third.object);
  EXPECT_EQ(KxServerInitInstance("", "qa-host"), 0);
  // An assertion that stops the test, because the lines below index the list.
  ASSERT_EQ(Requests().size(), 3u);
  EXPECT_EQ(Requests()[0].context, DWORD{CLSCTX_LOCAL_SERVER});
  EXPECT_EQ(Requests()[1].context, DWORD{CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER});
  EXPECT_EQ(Requests()[2].context, DWORD{CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER});
}

TEST_F(CreationTest, ZelhostNamingThisComputerCreatesTheFirstClassThroughRemoteActivation) {
  char16_t name[256] = {};
  // The size is counted in characters and is also an output: on return it holds the length of the
  // name.
  DWORD size = 256;
  ASSERT_TRUE(GetComputerNameW(name, &size));
  WriteIni("[?brisquetdllcnfg?]\r\nZelhost=" + KxToUtf8(name) + "\r\n");
  classes.Serve(CLSID_KxConnection, first.object);
  EXPECT_EQ(KxServerInitInstance("", "qa-host"), 0);
  // One request means that the remote attempt succeeded and no later class was tried; the version
  // below confirms that it was the first class.
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].host, std::u16string(name));
  EXPECT_EQ(GetKxVersion(), 1250);
}

TEST_F(CreationTest, ZelhostNamingAnotherMachineFailsTheFirstAttemptWithThePlatformsText) {
  WriteIni("[?brisquetdllcnfg?]\r\nZelhost=far-away-host\r\n");
  classes.Serve(kConnectionClsid720, third.object);  // only the third class: never remote
  EXPECT_EQ(KxServerInitInstance("", "qa-host"), 0);
  EXPECT_EQ(GetKxVersion(), 720);
  const std::string text = LastError();
  // Searching backwards from position 0 makes this a "starts with" test. Only the start and the
  // machine's name are compared, because the rest of the text is the platform's.
  EXPECT_EQ(text.rfind("Kx8.0: Remote activation is not available", 0), 0u) << text;
  EXPECT_NE(text.find("far-away-host"), std::string::npos) << text;
  ASSERT_EQ(Requests().size(), 3u);
  // The host name is not carried over to the third class, which is why the call can still succeed
  // with version 720.
  EXPECT_EQ(Requests()[2].host, u"");
}

}  // namespace
