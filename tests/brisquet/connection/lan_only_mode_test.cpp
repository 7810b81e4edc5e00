/*
 * Checks how DecideLanOnlyMode arrives at 0 or 1 from the host program, the server name and the
 * stored settings, and how long the answer lasts. The tests fill the module state directly, then
 * ask for the decision and look at what was read or written on the way. A decision is kept in the
 * module, so a test that wants a new one must restart the module or reset the mode. A last test
 * covers the slashes in server names.
 */
#include <gtest/gtest.h>

#include "connection/connection_object.h"
#include "connection_fixture.h"
#include "settings/kx_registry.h"

namespace {

class LanOnlyModeTest : public brisquet_test::ConnectionTest {
 protected:
  // Writes the state without going through the exports, so the journal holds no connecting calls
  // when a test expects it to be empty.
  void Connect(const char* server) {
    State().serverName = KxFromUtf8(server);
    State().connection = _variant_t(static_cast<IDispatch*>(first.object));
    State().version = 1250;
  }
  std::u16string MachineValue(const char16_t* key) {
    TKxRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // The marker tells a missing key apart from a value that is empty.
    if (!registry.OpenKey(key, false)) return u"<no key>";
    return registry.ReadString(u"DirectFileAccess");
  }
};

TEST_F(LanOnlyModeTest, ATestingToolOnAServerWithoutSchemeIsLanOnlyWithoutReadingAnything) {
  Connect("qa-host");
  EXPECT_EQ(DecideLanOnlyMode(u"DRUMLIN.EXE"), 1);
  EXPECT_EQ(journal->Calls(), std::vector<std::string>{});
}

TEST_F(LanOnlyModeTest, TheConnectionParameterThenTheIniThenTheMachineKeyDecide) {
  const struct {
    const char* name;
    const char16_t* host;
    const char16_t* parameter;
    std::string ini;
    int32_t expected;
  } cases[] = {
      {"parameter Y", u"drumlin", u"Y", "", 1},
      {"parameter n", u"drumlin", u"n", "[Kx-General]\r\nDZ_DirectFileAccess=y\r\n", 0},
      {"ini y", u"drumlin", u"", "[Kx-General]\r\nDZ_DirectFileAccess=y\r\n", 1},
      {"load-testing tool's ini", u"Surgewell_Script.exe", u"", "[Kx-General]\r\nSw_DirectFileAccess=Y\r\n", 1},
      {"another host", u"notepad.exe", u"Y", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the restart every row would get the decision kept from the first one.
    ModuleEnd();
    ModuleStart();
    WriteIni(c.ini);
    // A server name with a scheme leaves the decision to the settings. In the second row the
    // parameter "n" gives 0 although the ini says "y", so the parameter goes first.
    Connect("http://h");
    first.state->params.clear();
    first.state->params[u"DZ DirectFileAccess"] = c.parameter;
    first.state->params[u"Sw DirectFileAccess"] = c.parameter;
    EXPECT_EQ(DecideLanOnlyMode(c.host), c.expected);
  }
}

TEST_F(LanOnlyModeTest, WithNothingSetTheMachineKeyGetsNAndTheModeIsZero) {
  Connect("http://h");
  EXPECT_EQ(DecideLanOnlyMode(u"drumlin"), 0);
  EXPECT_EQ(MachineValue(u"Software\\Brindle\\Corvana\\TestingTools\\Drumlin"), u"N");
}

TEST_F(LanOnlyModeTest, TheDecisionIsKeptUntilSetLanOnlyModeAsksAgain) {
  Connect("qa-host");
  EXPECT_EQ(DecideLanOnlyMode(u"drumlin"), 1);
  // A host that is no testing tool still gets 1, because the kept decision is returned.
  EXPECT_EQ(DecideLanOnlyMode(u"notepad"), 1);
  EXPECT_EQ(SetLANOnlyMode(-1), 0);
  EXPECT_EQ(GetLANOnlyMode(), 0);  // this test program is not a testing tool
  EXPECT_EQ(SetLANOnlyMode(1), 0);
  EXPECT_EQ(GetLANOnlyMode(), 1);
}

TEST(NormalizeServerNameTest, BackslashesBecomeSlashesOnlyOnAOneByteCodePage) {
  // With 1 the name \\srv\kx becomes //srv/kx; with 2, or with the platform's own value, it stays
  // as it is.
  EXPECT_EQ(NormalizeServerName(u"\\\\srv\\kx", 1), u"//srv/kx");
  EXPECT_EQ(NormalizeServerName(u"\\\\srv\\kx", 2), u"\\\\srv\\kx");
  EXPECT_EQ(NormalizeServerName(u"\\\\srv\\kx"), u"\\\\srv\\kx");  // this platform: UTF-8
}

}  // namespace
