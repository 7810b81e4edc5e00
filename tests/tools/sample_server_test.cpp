// The sample server driven in process over real sockets: the probe, the server settings, login
// with right and wrong credentials, calls without a valid session, the site's named functions,
// progress polls, logout and the bounds on sessions and kept answers.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>

#include "kx/shared_keys.h"
#include "sample_server.h"
#include "sample_server_client.h"
#include "server_errors.h"

namespace kxsampletest {
namespace {

using namespace std::chrono_literals;
using kxsample::SampleServer;
using kxsample::SampleServerOptions;
using kxtest::TypedItem;

// Longer than 20 bytes (the key repeats) and with a character outside ASCII (two UTF-8 bytes).
const std::string kPassword = "correct horse \xC3\xA4 battery staple";

// The login password as the client scrambles it, written here from the rule itself.
std::string Scrambled(const std::string& password) {
  // Each byte becomes the sum of its value and a key character, in decimal, closed by "!". With a
  // key character of value 50, 'c' (99) would be written "149!". The casts keep bytes such as 0xC3
  // positive, and the key starts again after 20 bytes.
  std::string text = "OBFUSCATED";
  for (size_t i = 0; i < password.size(); ++i) {
    text += std::to_string(static_cast<unsigned char>(password[i]) +
                           static_cast<unsigned char>(kStoredPasswordScramblerKey[i % 20]));
    text += "!";
  }
  return text;
}

std::string LoginRecord(const std::string& user, const std::string& password) {
  return kxtest::WriteFieldRecord({{"USER_NAME", user}, {"PASSWORD", password}, {"CLIENTTYPE", "Sample test"}});
}

// Local wall time 2024-03-05 07:08:09 (no daylight-saving change near it).
std::chrono::system_clock::time_point FixedWallTime() {
  // tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024. With tm_isdst at
  // -1, mktime works out daylight saving itself, and the local time reads the same in whatever
  // zone the test runs.
  tm local{};
  local.tm_year = 124;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(mktime(&local));
}
// Must stay equal to the fields set in FixedWallTime; the tests compare the server's time texts
// with it exactly.
constexpr const char* kFixedWallText = "2024-03-05 07:08:09";

// The login answer's out templates: response, session id, session text, ping, inactivity.
std::vector<TypedItem> LoginArguments(const std::string& record) {
  // The first two items are inputs, the login record and a host name. The five after them are the
  // templates, and a successful login is expected to return exactly five out values in this order.
  return {Text(record), Text("TESTHOST"), {65536, "str", "0"}, {0, "pint", "0"},
          {65536, "str", "0"}, {0, "pint", "0"}, {0, "pint", "0"}};
}

// The id and key that a call must present together. The defaults, -1 and an empty key, are what a
// client sends before it has logged in.
struct Login {
  long long sessionId = -1;
  std::string sessionText;
};

// Each test gets its own server, created by Start, and talks to it over a real socket through Send
// and the helpers built on it. Tests that need other limits change the result of Options() before
// starting. Time does not pass by itself: the steady clock moves through Advance and the wall
// clock stands still, so idle limits and time texts can be checked exactly.
class SampleServerTest : public testing::Test {
 protected:
  SampleServerOptions Options() {
    SampleServerOptions options;
    options.password = kPassword;
    // The clock is derived from elapsedMs_ at every call, so Advance takes effect on a running
    // server. The lambda holds this, so the fixture has to outlive the server.
    options.steadyNow = [this] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(elapsedMs_.load()); };
    options.wallNow = [] { return FixedWallTime(); };
    return options;
  }
  void Start(SampleServerOptions options) { server_ = std::make_unique<SampleServer>(std::move(options)); }
  void Start() { Start(Options()); }
  void Advance(std::chrono::milliseconds by) { elapsedMs_ += by.count(); }

  Answer Send(Call call) { return Post(server_->EntryUrl(), call); }
  Answer SendAs(const Login& login, std::string function, std::vector<TypedItem> arguments = {},
                long long projectSessionId = -1) {
    return Send({.function = std::move(function), .sessionId = login.sessionId, .sessionText = login.sessionText,
                 .projectSessionId = projectSessionId, .arguments = std::move(arguments)});
  }
  Answer LoginAnswer(const std::string& record) { return Send({.function = "Login", .arguments = LoginArguments(record)}); }
  // Uses EXPECT and ADD_FAILURE because the ASSERT macros return without a value and do not
  // compile in a function that returns one. The size check protects the two indexed reads below;
  // on failure the caller gets a Login that is not logged in.
  Login LogIn() {
    const Answer answer = LoginAnswer(LoginRecord("demo", Scrambled(kPassword)));
    EXPECT_TRUE(answer.readable) << answer.problem;
    EXPECT_EQ(answer.code, 0) << answer.message;
    if (answer.outs.size() < 3) {
      ADD_FAILURE() << "the login answer has " << answer.outs.size() << " out values";
      return {};
    }
    return {std::stoll(answer.outs[1].value), answer.outs[2].value};
  }

  // Declared before server_ so that it is destroyed after it: the server's clock reads this value
  // for as long as the server exists. It is atomic because the test changes it while the server
  // may be reading it from another thread.
  std::atomic<int64_t> elapsedMs_{1000};
  std::unique_ptr<SampleServer> server_;
};

// Every item value of the first record of the text, in order.
std::vector<std::string> Values(const std::string& recordText) {
  std::vector<std::string> values;
  for (const auto& item : kxtest::ReadFieldRecord(recordText)) values.push_back(item.second);
  return values;
}

// --- the probe and the settings -------------------------------------------------------------

TEST_F(SampleServerTest, AnswersTheProbeOfAnyPath) {
  Start();
  for (const std::string path : {"/", "/servlet/kxservlet", "/servlet/kxservlet/KxAPI_GeneralWebTreatment"}) {
    SCOPED_TRACE(path);
    const HttpResult result = HttpGet(server_->BaseUrl() + path);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.status, 200);
    EXPECT_FALSE(result.body.empty());
  }
}

TEST_F(SampleServerTest, GivesTheServerSettingsWithoutASession) {
  Start();
  // No session is given, so the call carries the defaults of Call: id -1 and an empty key. The
  // function still has to answer, since a client asks for these settings before its login.
  const Answer answer = Send({.function = "GetServerSettings",
                              .arguments = {Text(kxtest::WriteFieldRecord({{"SERVER", server_->BaseUrl()}})),
                                            {65536, "str", "0"}}});
  ASSERT_TRUE(answer.readable) << answer.problem;
  EXPECT_TRUE(answer.signatureValid);
  EXPECT_EQ(answer.code, 0) << answer.message;
  ASSERT_EQ(answer.outs.size(), 1u);
  EXPECT_EQ(answer.outs[0].type, "str");
  const std::string& settings = answer.outs[0].value;
  // SERVER_ADDRESS is expected to match the address the client used, and ServerCurrentTime comes
  // from the fixed wall clock, not from the machine's.
  const std::pair<const char*, std::string> expected[] = {
      {"FORCE_LOGIN_SSL_MODE", "N"}, {"LOGIN_SSL_PORT", "0"},       {"EXTERNAL_AUTH_MODE", "N"},
      {"ZEL_VERSION_COMPATIBLE", "Y"}, {"DISABLE_PASSWORD_ZEL_ENCRYPTION", "N"},
      {"SERVER_ADDRESS", server_->BaseUrl()}, {"ServerCurrentTime", kFixedWallText},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(RecordValue(settings, name), value) << name;
}

// --- login ------------------------------------------------------------------------------------

TEST_F(SampleServerTest, LoginWithTheRightPasswordOpensASession) {
  Start();
  struct Case {
    const char* what;
    std::string user;
    std::string password;
  };
  // None of these logins is followed by a logout, so the three sessions exist side by side. The
  // sets below show that each login got an id and a key of its own, even for the same user.
  const Case cases[] = {
      {"scrambled", "demo", Scrambled(kPassword)},
      {"plain, as a client told not to scramble sends it", "demo", kPassword},
      {"user name in other letter case", "DeMo", Scrambled(kPassword)},
  };
  std::set<long long> ids;
  std::set<std::string> keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer answer = LoginAnswer(LoginRecord(c.user, c.password));
    ASSERT_TRUE(answer.readable) << answer.problem;
    EXPECT_TRUE(answer.signatureValid);
    ASSERT_EQ(answer.code, 0) << answer.message;
    ASSERT_EQ(answer.outs.size(), 5u);
    const std::string& reply = answer.outs[0].value;
    EXPECT_EQ(answer.outs[1].type, "pint");
    const long long id = std::stoll(answer.outs[1].value);
    EXPECT_GT(id, 0);
    // The id must be positive and fit a signed 32-bit integer, although the client reads it as a
    // long long.
    EXPECT_LE(id, INT32_MAX);
    const std::string& key = answer.outs[2].value;
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
    EXPECT_EQ(answer.outs[3].value, "60000");
    EXPECT_EQ(answer.outs[4].value, "1800000");
    // The reply record repeats the id and key that are also returned as separate out values; both
    // forms have to agree. The user name comes back as "demo" even when it was typed "DeMo".
    EXPECT_EQ(RecordValue(reply, "LOGIN_SESSION_ID"), answer.outs[1].value);
    EXPECT_EQ(RecordValue(reply, "LOGIN_SESSION_KEY"), key);
    EXPECT_EQ(RecordValue(reply, "USER_NAME"), "demo");
    EXPECT_EQ(RecordValue(reply, "ServerCurrentTime"), kFixedWallText);
    ids.insert(id);
    keys.insert(key);
  }
  EXPECT_EQ(ids.size(), std::size(cases));
  EXPECT_EQ(keys.size(), std::size(cases));
  EXPECT_EQ(server_->SessionCount(), std::size(cases));
}

TEST_F(SampleServerTest, LoginWithWrongCredentialsIsRefusedAndOpensNothing) {
  Start();
  std::string lastByteChanged = Scrambled(kPassword);
  // The text ends in three digits and "!", so the replacement starts four characters from the end.
  // The last byte is 'e' (101), and adding a key character of 0 to 255 gives 101 to 356, always
  // three digits. 999 less such a character is at least 744, beyond a byte.
  lastByteChanged.replace(lastByteChanged.size() - 4, 3, "999");  // no byte with its key character
  std::string offByOne = kPassword;
  // Changes the final 'e' to 'f', so the length stays right and a comparison that skips the last
  // byte would be noticed.
  offByOne.back() = static_cast<char>(offByOne.back() + 1);
  struct Case {
    const char* what;
    std::string record;
    long long code;
  };
  // A wrong user, a wrong password, a malformed scrambled text and a missing item share one code,
  // so the answer does not tell which part was wrong. A login record that cannot be parsed is a
  // different error, kInvalidRequest.
  const Case cases[] = {
      {"wrong password", LoginRecord("demo", Scrambled("wrong")), kxsample::kLoginFailed.code},
      {"password one byte off", LoginRecord("demo", Scrambled(offByOne)), kxsample::kLoginFailed.code},
      {"password cut short", LoginRecord("demo", Scrambled(kPassword.substr(0, 10))), kxsample::kLoginFailed.code},
      {"plain password off", LoginRecord("demo", offByOne), kxsample::kLoginFailed.code},
      {"empty password", LoginRecord("demo", ""), kxsample::kLoginFailed.code},
      {"wrong user", LoginRecord("admin", Scrambled(kPassword)), kxsample::kLoginFailed.code},
      {"scrambled number out of range", LoginRecord("demo", lastByteChanged), kxsample::kLoginFailed.code},
      {"bare prefix", LoginRecord("demo", "OBFUSCATED"), kxsample::kLoginFailed.code},
      {"no password item", kxtest::WriteFieldRecord({{"USER_NAME", "demo"}}), kxsample::kLoginFailed.code},
      {"no user item", kxtest::WriteFieldRecord({{"PASSWORD", kPassword}}), kxsample::kLoginFailed.code},
      {"record unreadable", "USER_NAME=demo", kxsample::kInvalidRequest.code},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer answer = LoginAnswer(c.record);
    ASSERT_TRUE(answer.readable) << answer.problem;
    EXPECT_TRUE(answer.signatureValid);
    EXPECT_EQ(answer.code, c.code);
    EXPECT_FALSE(answer.message.empty());
    // An error answer consists of the four closing items alone; the out templates that were sent
    // are not filled in.
    EXPECT_TRUE(answer.outs.empty());
  }
  const Answer noArguments = Send({.function = "Login"});
  EXPECT_EQ(noArguments.code, kxsample::kInvalidRequest.code);
  EXPECT_EQ(server_->SessionCount(), 0u);
}

// --- the session check ------------------------------------------------------------------------

TEST_F(SampleServerTest, CallsWithoutAValidSessionGetTheNotLoggedInError) {
  Start();
  const Login good = LogIn();
  // The stored key is in upper case, so this copy differs from it in letter case alone and must
  // not be accepted.
  std::string lowerKey = good.sessionText;
  for (char& c : lowerKey) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A session that has ended supplies two cases: its key tried with the good id, and its own id
  // and key used again after the logout.
  const Login loggedOut = LogIn();
  ASSERT_EQ(SendAs(loggedOut, "Logout").code, 0);

  // The id beyond 32 bits equals the good id in its lower 32 bits, so it would pass if the server
  // narrowed the number before comparing. The expression for another id avoids 0 when the good id
  // is 1, which keeps the wrong id positive.
  const std::pair<const char*, Login> sessions[] = {
      {"before login", {-1, ""}},
      {"right id, no key", {good.sessionId, ""}},
      {"right id, key in other letter case", {good.sessionId, lowerKey}},
      {"right id, key of another session", {good.sessionId, loggedOut.sessionText}},
      {"another id, right key", {good.sessionId == 1 ? 2 : good.sessionId - 1, good.sessionText}},
      {"id beyond 32 bits", {good.sessionId + (1LL << 32), good.sessionText}},
      {"after logout", loggedOut},
  };
  const char* functions[] = {"Logout", "PingToServer", "GetServerTime", "GetVisibleDomains", "GetVisibleProjects",
                             "GetAllVisibleProjectDescriptors", "ConnectProject", "DisconnectProject",
                             "GetProjectProperties", "GetDomainList", "GetProjectList", "CheckConnectionState",
                             "GetProjectCustomizationData", "GetByCodeValue", "GetCommonSetting",
                             "PostCommonSetting", "DeleteCommonSetting"};
  for (const auto& [what, session] : sessions) {
    // Every function gets the same "DEFAULT" argument, which does not suit most of them. They must
    // still answer kNotLoggedIn, so the session check has to come before the arguments are looked
    // at. Logout is in the list too, and with the right id but a wrong key it must not end the
    // good session.
    for (const char* function : functions) {
      SCOPED_TRACE(std::string(what) + ": " + function);
      const Answer answer = SendAs(session, function, {Text("DEFAULT")});
      ASSERT_TRUE(answer.readable) << answer.problem;
      EXPECT_EQ(answer.code, kxsample::kNotLoggedIn.code);
      EXPECT_EQ(answer.message, kxsample::kNotLoggedIn.message);
    }
  }
  // The refused calls left the good session alone.
  EXPECT_EQ(SendAs(good, "PingToServer", {{0, "int", "0"}, {65536, "str", "0"}}).code, 0);
}

// --- the site's named functions ---------------------------------------------------------------

TEST_F(SampleServerTest, NamedFunctionsAnswerFromTheSite) {
  Start();
  const Login login = LogIn();

  const Answer domains = SendAs(login, "GetVisibleDomains", {{65536, "str", "0"}});
  ASSERT_EQ(domains.code, 0) << domains.message;
  ASSERT_EQ(domains.outs.size(), 1u);
  EXPECT_EQ(Values(domains.outs[0].value), (std::vector<std::string>{"DEFAULT", "TEMPLATES"}));

  struct ProjectsCase {
    const char* domain;
    std::vector<std::string> projects;
    long long code;
  };
  // Domain names match regardless of letter case. An unknown or empty domain is an error, not an
  // empty project list.
  const ProjectsCase projectCases[] = {
      {"DEFAULT", {"Demo", "Sandbox"}, 0},
      {"default", {"Demo", "Sandbox"}, 0},
      {"TEMPLATES", {"Starter"}, 0},
      {"NOWHERE", {}, kxsample::kNoSuchProject.code},
      {"", {}, kxsample::kNoSuchProject.code},
  };
  for (const ProjectsCase& c : projectCases) {
    SCOPED_TRACE(c.domain);
    const Answer projects = SendAs(login, "GetVisibleProjects", {Text(c.domain), {65536, "str", "0"}});
    ASSERT_TRUE(projects.readable) << projects.problem;
    ASSERT_EQ(projects.code, c.code) << projects.message;
    if (c.code != 0) {
      EXPECT_NE(projects.message.find(c.domain), std::string::npos) << projects.message;
      continue;
    }
    ASSERT_EQ(projects.outs.size(), 1u);
    EXPECT_EQ(Values(projects.outs[0].value), c.projects);
  }

  const Answer descriptors = SendAs(login, "GetAllVisibleProjectDescriptors");
  ASSERT_EQ(descriptors.code, 0) << descriptors.message;
  ASSERT_EQ(descriptors.outs.size(), 1u);
  // Three records one after the other; each carries the seven descriptor items.
  std::string rest = descriptors.outs[0].value;
  std::vector<std::pair<std::string, std::string>> seen;  // project, template flag
  // Takes one record at a time from the front. A record ends with "}\r\n", so end + 3 includes
  // that ending, and erasing as much leaves the next record at the start. The split relies on flat
  // records: a nested one would bring an earlier "}\r\n" and cut the outer record short.
  while (rest.find('{') != std::string::npos) {
    const size_t end = rest.find("}\r\n");
    ASSERT_NE(end, std::string::npos);
    const std::string record = rest.substr(0, end + 3);
    // RecordValue returns an empty text for a missing item, so the count is what shows that the
    // descriptor has its full set.
    EXPECT_EQ(kxtest::ReadFieldRecord(record).size(), 7u);
    EXPECT_EQ(RecordValue(record, "CAN_LOGIN"), "Y");
    seen.emplace_back(RecordValue(record, "DOMAIN_NAME") + "/" + RecordValue(record, "PROJECT_NAME"),
                      RecordValue(record, "IS_TEMPLATE"));
    rest.erase(0, end + 3);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"DEFAULT/Demo", "N"}, {"DEFAULT/Sandbox", "N"}, {"TEMPLATES/Starter", "Y"}}));

  const Answer time = SendAs(login, "GetServerTime", {{65536, "str", "0"}});
  ASSERT_EQ(time.code, 0) << time.message;
  ASSERT_EQ(time.outs.size(), 1u);
  EXPECT_EQ(time.outs[0].value, kFixedWallText);
}

TEST_F(SampleServerTest, ProjectPropertiesNeedTheConnectedProjectsSession) {
  Start();
  const Login login = LogIn();
  // A valid login is not enough here: without a project session the call fails with
  // kNoProjectConnected, not with kNotLoggedIn.
  EXPECT_EQ(SendAs(login, "GetProjectProperties").code, kxsample::kNoProjectConnected.code);

  const auto connect = [&](const std::string& domain, const std::string& project) {
    return SendAs(login, "ConnectProject",
                  {Text(kxtest::WriteFieldRecord({{"DOMAIN_NAME", domain}, {"PROJECT_NAME", project}})),
                   {65536, "str", "0"}, {0, "pint", "0"}});
  };
  EXPECT_EQ(connect("DEFAULT", "Nothing").code, kxsample::kNoSuchProject.code);
  // "Demo" exists, but in the domain DEFAULT, so a project has to be looked up together with its
  // domain.
  EXPECT_EQ(connect("TEMPLATES", "Demo").code, kxsample::kNoSuchProject.code);
  EXPECT_EQ(SendAs(login, "ConnectProject", {Text("not a record")}).code, kxsample::kInvalidRequest.code);

  // The names are sent in lower case, and the reply is expected to carry the site's own spelling,
  // "Demo".
  const Answer connected = connect("default", "demo");
  ASSERT_EQ(connected.code, 0) << connected.message;
  ASSERT_EQ(connected.outs.size(), 2u);
  const long long projectSession = std::stoll(connected.outs[1].value);
  EXPECT_GT(projectSession, 0);
  EXPECT_EQ(RecordValue(connected.outs[0].value, "PROJECT_SESSION_ID"), connected.outs[1].value);
  EXPECT_EQ(RecordValue(connected.outs[0].value, "PROJECT_NAME"), "Demo");

  const Answer properties = SendAs(login, "GetProjectProperties", {{65536, "str", "0"}}, projectSession);
  ASSERT_EQ(properties.code, 0) << properties.message;
  ASSERT_EQ(properties.outs.size(), 1u);
  EXPECT_EQ(RecordValue(properties.outs[0].value, "DOMAIN_NAME"), "DEFAULT");
  EXPECT_EQ(RecordValue(properties.outs[0].value, "PROJECT_NAME"), "Demo");
  // The request itself must name the connected project session. A neighbouring id and the default
  // -1 are refused even though this login has a project open.
  EXPECT_EQ(SendAs(login, "GetProjectProperties", {}, projectSession + 1).code, kxsample::kNoProjectConnected.code);
  EXPECT_EQ(SendAs(login, "GetProjectProperties", {}, -1).code, kxsample::kNoProjectConnected.code);

  EXPECT_EQ(SendAs(login, "DisconnectProject", {}, projectSession).code, 0);
  // The id that worked before the disconnect must not work after it, while the login session
  // itself stays usable.
  EXPECT_EQ(SendAs(login, "GetProjectProperties", {}, projectSession).code, kxsample::kNoProjectConnected.code);
}

// The project connection's answer carries what a connecting client reads: the connected project's
// descriptor and both settings sets; the customization and the connection state follow the project.
TEST_F(SampleServerTest, ProjectConnectionCarriesTheDescriptorAndTheSettings) {
  Start();
  const Login login = LogIn();
  // Asks the server for the connection state, "Y" or "N". With no out value it returns an empty
  // text, which fails the comparison instead of indexing an empty vector.
  const auto state = [&] {
    const Answer answer = SendAs(login, "CheckConnectionState", {Text(""), {65536, "str", "0"}});
    EXPECT_EQ(answer.code, 0) << answer.message;
    return answer.outs.empty() ? std::string() : RecordValue(answer.outs[0].value, "PROJECTCONNECTED");
  };
  EXPECT_EQ(state(), "N");
  EXPECT_EQ(SendAs(login, "GetProjectCustomizationData", {Text("")}).code, kxsample::kNoProjectConnected.code);

  const Answer connected =
      SendAs(login, "ConnectProject",
             {Text(kxtest::WriteFieldRecord({{"DOMAIN_NAME", "DEFAULT"}, {"PROJECT_NAME", "Demo"}})),
              {65536, "str", "0"}, {0, "pint", "0"}});
  ASSERT_EQ(connected.code, 0) << connected.message;
  ASSERT_FALSE(connected.outs.empty());
  const std::string reply = connected.outs[0].value;
  // A record can be the value of an item in another record. The inner RecordValue returns that
  // record's text, and the outer one reads an item from it.
  EXPECT_EQ(RecordValue(RecordValue(reply, "GetConnectedProjectDescriptor"), "PROJECT_NAME"), "Demo");
  // Both sets hold a category of the same name with different values, so mixing up the public and
  // the private settings would show here.
  for (const auto& [item, view] : {std::pair<std::string, std::string>{"GetCommonSettingsPublic", "C:\\views\\shared"},
                                   {"GetCommonSettingsPrivate", "C:\\views\\demo"}}) {
    SCOPED_TRACE(item);
    const std::string category = RecordValue(reply, item);
    EXPECT_EQ(RecordValue(category, "Category"), "ClearCase");
    EXPECT_EQ(RecordValue(RecordValue(category, "Settings"), "Value"), view);
  }
  EXPECT_EQ(state(), "Y");
  const Answer customization = SendAs(login, "GetProjectCustomizationData", {Text(""), {65536, "str", "0"}});
  ASSERT_EQ(customization.code, 0) << customization.message;
  ASSERT_FALSE(customization.outs.empty());
  EXPECT_EQ(RecordValue(customization.outs[0].value, "VERSION"), "1");
  // The project's value lists: one list record, "Priority".
  const std::string lists = RecordValue(customization.outs[0].value, "Lists");
  // The records in a list are items named "DATA", and RecordValue returns the first item of that
  // name, so this checks the first list.
  EXPECT_EQ(RecordValue(RecordValue(lists, "DATA"), "Name"), "Priority");
  const std::string types = RecordValue(RecordValue(customization.outs[0].value, "Types"), "DATA");
  EXPECT_EQ(RecordValue(RecordValue(types, "TEST"), "DEFAULT_SUBTYPE"), "MANUAL");
  EXPECT_EQ(RecordValue(RecordValue(types, "REQ"), "TPR_NAME"), "Folder");
  // The project's fields, one of them by-code, and the values of its reference table.
  const std::string fields = RecordValue(customization.outs[0].value, "Fields");
  // The table name is searched for in the text of the first field record as a whole, so the check
  // does not depend on which item holds it.
  EXPECT_NE(RecordValue(fields, "DATA").find("SEVERITIES"), std::string::npos);
  // Names the reference table and the two columns to read, one for the text and one for the id.
  const std::string request = kxtest::WriteFieldRecord(
      {{"SF_REFERENCE_TABLE", "SEVERITIES"}, {"SF_REFERENCE_NAME_COLUMN", "SV_NAME"}, {"SF_REFERENCE_ID_COLUMN", "SV_ID"}});
  const Answer values = SendAs(login, "GetByCodeValue", {Text(request)});
  ASSERT_EQ(values.code, 0) << values.message;
  ASSERT_FALSE(values.outs.empty());
  // The answer maps the table's name to its name column and each id to its text, so the item "3"
  // reads "High".
  EXPECT_EQ(RecordValue(values.outs[0].value, "SEVERITIES"), "SV_NAME");
  EXPECT_EQ(RecordValue(values.outs[0].value, "3"), "High");
  const Answer unreadable = SendAs(login, "GetByCodeValue", {Text("{not a record")});
  EXPECT_NE(unreadable.code, 0);
}

// Settings posted by one call are read back by the next; private ones belong to the user.
TEST_F(SampleServerTest, SettingsArePostedReadAndDeleted) {
  Start();
  const Login login = LogIn();
  // Returns the settings record of one category, or an empty text when the server sends none. The
  // code is expected to be 0 either way, so asking for a missing category is not an error.
  const auto read = [&](const std::string& category, const std::string& isPrivate) {
    const Answer answer = SendAs(
        login, "GetCommonSetting",
        {Text(kxtest::WriteFieldRecord({{"Category", category}, {"Private", isPrivate}, {"Value", "*.*"}})),
         {65536, "str", "0"}});
    EXPECT_EQ(answer.code, 0) << answer.message;
    return answer.outs.empty() ? std::string() : answer.outs[0].value;
  };
  // One argument carries two records in a row, and a single call must store both.
  const std::string posted =
      kxtest::WriteFieldRecord({{"Category", "Filters"}, {"Name", "Open"}, {"Attr", "2"}, {"Value", "A"},
                                {"Private", "Y"}}) +
      kxtest::WriteFieldRecord({{"Category", "Filters"}, {"Name", "Closed"}, {"Attr", "2"}, {"Value", "B"},
                                {"Private", "Y"}});
  ASSERT_EQ(SendAs(login, "PostCommonSetting", {Text(posted), {65536, "str", "0"}}).code, 0);
  // The category was posted as "Filters" and is read as "filters", so it is matched without regard
  // to letter case.
  const std::string settings = RecordValue(read("filters", "Y"), "Settings");
  const auto entries = kxtest::ReadFieldRecords(settings);
  ASSERT_EQ(entries.size(), 2u);
  // "Closed" comes back first although it was posted second, so the order of posting is not kept.
  // The second entry is therefore "Open", with the value "A".
  EXPECT_EQ(RecordValue(kxtest::WriteFieldRecord(entries[0]), "Name"), "Closed");
  EXPECT_EQ(RecordValue(kxtest::WriteFieldRecord(entries[1]), "Value"), "A");
  EXPECT_EQ(read("Filters", "N"), "") << "private settings are not shared";

  // Attr "1" removes the named entry, where Attr "2" above stored one. "Closed" must remain, which
  // leaves one entry.
  const std::string removed =
      kxtest::WriteFieldRecord({{"Category", "Filters"}, {"Name", "Open"}, {"Attr", "1"}, {"Private", "Y"}});
  ASSERT_EQ(SendAs(login, "PostCommonSetting", {Text(removed), {65536, "str", "0"}}).code, 0);
  EXPECT_EQ(kxtest::ReadFieldRecords(RecordValue(read("Filters", "Y"), "Settings")).size(), 1u);
  // An entry without a Name cannot be stored, and the whole call is refused as invalid.
  const std::string nameless = kxtest::WriteFieldRecord({{"Category", "Filters"}, {"Value", "x"}});
  EXPECT_EQ(SendAs(login, "PostCommonSetting", {Text(nameless), {65536, "str", "0"}}).code,
            kxsample::kInvalidRequest.code);

  // Deletes the private category as a whole, again with other letter case. The public settings are
  // read afterwards to show that they were not touched.
  ASSERT_EQ(SendAs(login, "DeleteCommonSetting",
                   {Text(kxtest::WriteFieldRecord({{"Category", "FILTERS"}, {"Private", "Y"}})), {65536, "str", "0"}})
                .code,
            0);
  EXPECT_EQ(read("Filters", "Y"), "");
  EXPECT_NE(read("ClearCase", "N"), "") << "the shared settings stay";
}

TEST_F(SampleServerTest, UnknownFunctionsAndBrokenRequestsAreRefused) {
  Start();
  const Login login = LogIn();
  const Answer unknown = SendAs(login, "NoSuchFunction");
  ASSERT_TRUE(unknown.readable) << unknown.problem;
  EXPECT_LT(unknown.code, 0);
  EXPECT_NE(unknown.message.find("NoSuchFunction"), std::string::npos);

  // The record is a correct logout for a live session, and just the signature belongs to another
  // text. If the server skipped the signature check, the session would end and the count below
  // would be 0.
  const std::string body = RequestRecord({.function = "Logout", .sessionId = login.sessionId,
                                          .sessionText = login.sessionText});
  const HttpResult badSignature = HttpPost(server_->EntryUrl(), body, {"X-KX-ID: " + kxtest::BodySignature("other")});
  // The refusal travels inside a normal answer record: the HTTP status stays 200 and the code
  // tells of the error.
  ASSERT_EQ(badSignature.status, 200);
  const Answer refused = ReadAnswer(badSignature.body);
  ASSERT_TRUE(refused.readable) << refused.problem;
  EXPECT_NE(refused.code, 0);
  EXPECT_EQ(server_->SessionCount(), 1u) << "the unsigned logout must not end the session";
}

// --- logout, polls and bounds -------------------------------------------------------------------

TEST_F(SampleServerTest, LogoutEndsOnlyItsOwnSession) {
  Start();
  const Login first = LogIn();
  const Login second = LogIn();
  ASSERT_EQ(server_->SessionCount(), 2u);
  const Answer logout = SendAs(first, "Logout");
  ASSERT_TRUE(logout.readable) << logout.problem;
  EXPECT_EQ(logout.code, 0) << logout.message;
  EXPECT_TRUE(logout.outs.empty());
  EXPECT_EQ(server_->SessionCount(), 1u);
  // A second logout with the same id and key is an error like any other call on an ended session,
  // while the second login goes on working.
  EXPECT_EQ(SendAs(first, "Logout").code, kxsample::kNotLoggedIn.code);
  EXPECT_EQ(SendAs(first, "GetVisibleDomains").code, kxsample::kNotLoggedIn.code);
  EXPECT_EQ(SendAs(second, "GetVisibleDomains").code, 0);
}

TEST_F(SampleServerTest, ProgressPollsGetTheAnswerKeptUnderTheRequestId) {
  SampleServerOptions options = Options();
  // With room for two answers, the two calls in the loop below push out the login's answer, which
  // was stored first.
  options.maxStoredAnswers = 2;
  Start(options);
  const Login login = LogIn();  // its answer is the oldest kept one
  const std::string ids[] = {"00000000-0000-0000-0000-00000000000A", "00000000-0000-0000-0000-00000000000B"};
  std::string payloads[2];
  for (int i = 0; i < 2; ++i) {
    // Each call has its own request id, under which its answer is kept. The login used the default
    // id of Call, the same one that is polled below as forgotten.
    const Answer answer = Send({.function = i == 0 ? "GetVisibleDomains" : "GetServerTime", .requestId = ids[i],
                                .sessionId = login.sessionId, .sessionText = login.sessionText});
    ASSERT_EQ(answer.code, 0) << answer.message;
    payloads[i] = answer.payload;
  }
  // A poll sends the id of the earlier request as its own request id; that is how the server knows
  // which answer is wanted.
  const auto poll = [&](const std::string& id) {
    return Send({.function = "GetProgressData", .requestId = id, .sessionId = login.sessionId,
                 .sessionText = login.sessionText, .arguments = {Text(""), {65536, "str", "0"}}});
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(ids[i]);
    const Answer again = poll(ids[i]);
    ASSERT_TRUE(again.readable) << again.problem;
    EXPECT_TRUE(again.signatureValid);
    // The kept answer must come back exactly as it was first sent. Polling the first id must not
    // push out the second one, which the next round reads.
    EXPECT_EQ(again.payload, payloads[i]);
  }
  // Forgotten (only two are kept) or never seen: an empty answer that says there is no progress.
  for (const std::string& id : {std::string("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"),
                                std::string("00000000-0000-0000-0000-0000000000FF")}) {
    SCOPED_TRACE(id);
    const Answer none = poll(id);
    ASSERT_TRUE(none.readable) << none.problem;
    EXPECT_EQ(none.payload, "");
    // The comparison covers the order of the pairs as well. Even the empty payload is signed, with
    // the signature of an empty body.
    const std::vector<std::pair<std::string, std::string>> expected = {{"HasProgress", "N"},
                                                                       {"X-KX-ID", kxtest::BodySignature("")}};
    EXPECT_EQ(none.pairs, expected);
  }
}

TEST_F(SampleServerTest, SessionsAreBoundedAndIdleOnesForgotten) {
  SampleServerOptions options = Options();
  options.maxSessions = 2;
  options.sessionIdleLimit = 60s;
  Start(options);
  const Login kept = LogIn();
  const Login idle = LogIn();
  // The third login has correct credentials and is still refused: a full server does not drop a
  // live session to make room.
  const Answer full = LoginAnswer(LoginRecord("demo", Scrambled(kPassword)));
  EXPECT_EQ(full.code, kxsample::kTooManySessions.code);
  EXPECT_EQ(server_->SessionCount(), 2u);

  // A ping counts as a request: the pinged session stays, the other one goes after the limit.
  Advance(40s);
  ASSERT_EQ(SendAs(kept, "PingToServer", {{0, "int", "40000"}}).code, 0);
  // The idle session is now 40 + 21 = 61 s without a request, past the limit of 60 s. The other
  // one was pinged 21 s ago and stays.
  Advance(21s);
  // No request was sent since the clock moved, so the count itself has to leave out expired
  // sessions.
  EXPECT_EQ(server_->SessionCount(), 1u);
  EXPECT_EQ(SendAs(idle, "GetVisibleDomains").code, kxsample::kNotLoggedIn.code);
  EXPECT_EQ(SendAs(kept, "GetVisibleDomains").code, 0);
  // The expired session has freed a place, so a login succeeds again under the same limit of two.
  const Answer room = LoginAnswer(LoginRecord("demo", Scrambled(kPassword)));
  EXPECT_EQ(room.code, 0) << room.message;

  // Both sessions were last used at the same moment, so 61 s later both are past the limit and the
  // count drops to 0.
  Advance(61s);
  EXPECT_EQ(server_->SessionCount(), 0u);
  EXPECT_EQ(SendAs(kept, "PingToServer").code, kxsample::kNotLoggedIn.code);
}

TEST_F(SampleServerTest, ServesOverTlsWithTheTestCertificate) {
  SampleServerOptions options = Options();
  options.tls = true;
  Start(options);
  EXPECT_EQ(server_->BaseUrl().rfind("https://127.0.0.1:", 0), 0u) << server_->BaseUrl();
  // The client verifies the server with the test CA of this process, its default when no CA is
  // passed, so a login that works also shows that the server's certificate was issued by that CA.
  const Login login = LogIn();
  EXPECT_GT(login.sessionId, 0);
  EXPECT_EQ(SendAs(login, "Logout").code, 0);
}

TEST(SampleServerSetup, RefusesOptionsWithoutCredentialsOrRoom) {
  struct Case {
    const char* what;
    SampleServerOptions options;
  };
  // Each case leaves one requirement unmet and fills in the others, so an exception can be traced
  // to that option. The first relies on the default options having a user name but no password.
  const Case cases[] = {
      {"no password", {}},
      {"no user", {.userName = "", .password = "x"}},
      {"no room for sessions", {.password = "x", .maxSessions = 0}},
      {"no room for answers", {.password = "x", .maxStoredAnswers = 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(SampleServer{c.options}, std::invalid_argument);
  }
}

TEST(SampleServerSetup, ListensOnTheNamedPort) {
  uint16_t port = 0;
  {
    // No port is named, so the system picks a free one, and Port() must report the real number and
    // not 0. The inner scope keeps this server alive for the conflict below and releases the port
    // when it ends.
    SampleServer first({.password = "x"});
    port = first.Port();
    ASSERT_NE(port, 0);
    // A taken port is a runtime_error, unlike the invalid_argument that unusable options give.
    EXPECT_THROW(SampleServer({.port = port, .password = "x"}), std::runtime_error) << "the port is taken";
  }
  // The same port can be bound again right after the first server is gone, and the server must
  // keep to it instead of choosing another.
  SampleServer named({.port = port, .password = "x"});
  EXPECT_EQ(named.Port(), port);
  EXPECT_EQ(named.BaseUrl(), "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(HttpGet(named.BaseUrl() + "/").status, 200);
}

TEST(SampleServerTime, ServerTimesAreLocalYearFirst) {
  EXPECT_EQ(kxsample::ServerTimeText(FixedWallTime()), kFixedWallText);
  // 3599 s and 999 ms after 07:08:09 is 08:08:08.999. The expected text ends in :08, so fractions
  // of a second are cut off and not rounded up.
  EXPECT_EQ(kxsample::ServerTimeText(FixedWallTime() + 3599s + 999ms), "2024-03-05 08:08:08");
}

}  // namespace
}  // namespace kxsampletest
