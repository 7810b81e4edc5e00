/*
 * Answers the protocol calls of the sample server. The protocol server hands each call to the
 * handler registered under its name; apart from the server settings and the login, a handler runs
 * only after the call's session has been found. Login opens a session, ConnectProject ties a
 * project to it, and the customization, by-code and project property calls need that project.
 * Handlers read the fixed site and change only the session table and the settings. Bad requests
 * are answered with error packets built by Failed.
 */
#include "sample_server.h"

#include <time.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "login_password.h"
#include "sample_fields.h"
#include "sample_project.h"
#include "sample_settings.h"
#include "server_errors.h"
#include "session_table.h"
#include "support/server/field_record.h"
#include "support/server/http_head.h"
#include "support/server/protocol_server.h"

namespace kxsample {

namespace {

using kxtest::FieldItems;
using kxtest::ServerCall;
using kxtest::TypedItem;
using kxtest::WireAnswer;

constexpr const char* kServletPath = "/servlet/kxservlet";

WireAnswer Succeeded(const std::vector<TypedItem>& outs) { return {.packets = {kxtest::FinalAnswer(outs)}}; }

// The detail follows the message with no separator, so the message's own ending has to lead into
// it.
WireAnswer Failed(const ServerError& error, const std::string& detail = {}) {
  return {.packets = {kxtest::ErrorAnswer(error.code, std::string(error.message) + detail)}};
}

// Argument i of the call; nullopt when the record has no such item.
std::optional<std::string> Argument(const ServerCall& call, size_t i) {
  if (i >= call.arguments.size()) return std::nullopt;
  return call.arguments[i].value;
}

// The value of a named item (names compared without regard to case); nullopt when missing.
std::optional<std::string> Item(const FieldItems& items, std::string_view name) {
  // The first match wins when a name occurs twice. An item with an empty value counts as found and
  // gives "", not nullopt.
  for (const auto& [key, value] : items) {
    if (kxtest::EqualsNoCase(key, name)) return value;
  }
  return std::nullopt;
}

// The items of the record text in argument i; nullopt when it is missing or unreadable.
std::optional<FieldItems> RecordArgument(const ServerCall& call, size_t i) {
  const auto text = Argument(call, i);
  if (!text) return std::nullopt;
  // The exception stops here, so a handler can treat an unreadable record like a missing one and
  // answer kInvalidRequest.
  try {
    return kxtest::ReadFieldRecord(*text);
  } catch (const kxtest::FieldRecordError&) {
    return std::nullopt;
  }
}

bool SamePassword(const std::string& given, const std::string& expected) {
  // Compares every byte whatever the first difference, so the time taken tells nothing.
  if (expected.empty()) return false;
  // A difference in length is noted before the loop, because the wrapping index could hide it:
  // "abcabc" against "abc" matches at every position, yet the result stays 1 and the password is
  // refused. The wrapping also keeps a longer input inside expected.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < given.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
  return difference == 0;
}

}  // namespace

// Gives local time, not UTC. It uses localtime_r because handlers run on the protocol server's
// threads and localtime may share one buffer between them. tm counts years from 1900 and months
// from 0, hence the two additions.
std::string ServerTimeText(std::chrono::system_clock::time_point when) {
  const time_t seconds = std::chrono::system_clock::to_time_t(when);
  tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Everything behind SampleServer. The handlers capture a pointer to this object, so it must stay
// at one address; SampleServer keeps it on the heap.
struct SampleServer::State {
  using SessionHandler = std::function<WireAnswer(const ServerCall&, const Session&)>;

  explicit State(SampleServerOptions given);

  // The clock can be called without a test, since Checked has filled it in.
  std::string Now() const { return ServerTimeText(options.wallNow()); }
  void OnSession(const std::string& function, SessionHandler handler);

  WireAnswer ServerSettings(const ServerCall& call) const;
  WireAnswer Login(const ServerCall& call);
  WireAnswer Logout(const ServerCall& call, const Session& session);
  WireAnswer VisibleProjects(const ServerCall& call, const Session& session) const;
  WireAnswer ConnectProject(const ServerCall& call, const Session& session);
  WireAnswer DisconnectProject(const ServerCall& call, const Session& session);
  WireAnswer ProjectProperties(const ServerCall& call, const Session& session) const;
  WireAnswer ConnectionState(const Session& session) const;
  WireAnswer CustomizationData(const Session& session) const;
  WireAnswer ByCodeValues(const ServerCall& call, const Session& session) const;
  WireAnswer GetSetting(const ServerCall& call, const Session& session) const;
  WireAnswer PostSetting(const ServerCall& call, const Session& session);
  WireAnswer DeleteSetting(const ServerCall& call, const Session& session);

  // Declared first because sessions, settings and protocol are built from it, and members are
  // initialized in the order of declaration.
  SampleServerOptions options;
  SampleSite site;
  SessionTable sessions;
  SampleSettings settings;
  // Last, so that it goes first: its threads call the handlers, which use the members above.
  kxtest::ProtocolServer protocol;
};

namespace {

// Runs while the first member is being built, so bad options throw before the session table or the
// protocol server exists. Clocks the caller left unset get the system ones.
SampleServerOptions Checked(SampleServerOptions options) {
  // An empty name would also clash with the settings, where the empty owner stands for everybody.
  if (options.userName.empty()) throw std::invalid_argument("the sample server needs a user name");
  if (options.password.empty()) throw std::invalid_argument("the sample server needs a password for its user");
  if (options.maxSessions == 0 || options.maxStoredAnswers == 0)
    throw std::invalid_argument("the sample server needs room for at least one session and one answer");
  if (!options.wallNow) options.wallNow = std::chrono::system_clock::now;
  if (!options.steadyNow) options.steadyNow = std::chrono::steady_clock::now;
  return options;
}

// Passes on the options that concern transport and stored answers. The session limits go to the
// session table instead.
kxtest::ProtocolOptions ProtocolOptionsFor(const SampleServerOptions& options) {
  kxtest::ProtocolOptions protocol;
  protocol.http.tls = options.tls;
  protocol.http.port = options.port;
  protocol.http.maxBodyBytes = options.maxRequestBytes;
  protocol.http.keepRequests = false;
  protocol.keepCalls = false;
  protocol.maxStoredAnswers = options.maxStoredAnswers;
  return protocol;
}

}  // namespace

// GetServerSettings and Login are registered directly because a client calls them before it has a
// session. The other calls go through OnSession, and a new one that needs a login belongs there
// too.
SampleServer::State::State(SampleServerOptions given)
    : options(Checked(std::move(given))),
      sessions(options.maxSessions, options.sessionIdleLimit, options.steadyNow),
      settings(options.userName),
      protocol(ProtocolOptionsFor(options)) {
  protocol.SetCallHandler("GetServerSettings", [this](const ServerCall& call) { return ServerSettings(call); });
  protocol.SetCallHandler("Login", [this](const ServerCall& call) { return Login(call); });
  OnSession("Logout", [this](const ServerCall& call, const Session& session) { return Logout(call, session); });
  // Has no work of its own: the session lookup in OnSession has already run, and a client whose
  // session is gone gets kNotLoggedIn from there.
  OnSession("PingToServer", [](const ServerCall&, const Session&) {
    return Succeeded({TypedItem::Str("")});  // no message for the client
  });
  OnSession("GetServerTime", [this](const ServerCall&, const Session&) { return Succeeded({TypedItem::Str(Now())}); });
  OnSession("GetVisibleDomains", [this](const ServerCall&, const Session&) {
    return Succeeded({TypedItem::Str(NameListRecord(site.DomainNames()))});
  });
  OnSession("GetVisibleProjects",
            [this](const ServerCall& call, const Session& session) { return VisibleProjects(call, session); });
  // The site's lists are the visible ones: the sample keeps no rights per user.
  OnSession("GetDomainList", [this](const ServerCall&, const Session&) {
    return Succeeded({TypedItem::Str(NameListRecord(site.DomainNames()))});
  });
  OnSession("GetProjectList",
            [this](const ServerCall& call, const Session& session) { return VisibleProjects(call, session); });
  OnSession("CheckConnectionState", [this](const ServerCall&, const Session& session) { return ConnectionState(session); });
  OnSession("GetProjectCustomizationData",
            [this](const ServerCall&, const Session& session) { return CustomizationData(session); });
  OnSession("GetByCodeValue",
            [this](const ServerCall& call, const Session& session) { return ByCodeValues(call, session); });
  OnSession("GetCommonSetting",
            [this](const ServerCall& call, const Session& session) { return GetSetting(call, session); });
  OnSession("PostCommonSetting",
            [this](const ServerCall& call, const Session& session) { return PostSetting(call, session); });
  OnSession("DeleteCommonSetting",
            [this](const ServerCall& call, const Session& session) { return DeleteSetting(call, session); });
  OnSession("GetAllVisibleProjectDescriptors", [this](const ServerCall&, const Session&) {
    return Succeeded({TypedItem::Str(ProjectDescriptorRecords(site.Projects()))});
  });
  OnSession("ConnectProject",
            [this](const ServerCall& call, const Session& session) { return ConnectProject(call, session); });
  OnSession("DisconnectProject",
            [this](const ServerCall& call, const Session& session) { return DisconnectProject(call, session); });
  OnSession("GetProjectProperties",
            [this](const ServerCall& call, const Session& session) { return ProjectProperties(call, session); });
}

// Wraps a handler so that it runs only for a session the table knows by the id and text sent with
// the call; otherwise the answer is kNotLoggedIn and the handler is not called. The handler gets
// the session as const, so changes go back through the table, as ConnectProject does with
// SetProject.
void SampleServer::State::OnSession(const std::string& function, SessionHandler handler) {
  protocol.SetCallHandler(function, [this, handler = std::move(handler)](const ServerCall& call) {
    const auto session = sessions.Touch(call.sessionId, call.sessionText);
    if (!session) return Failed(kNotLoggedIn);
    return handler(call, *session);
  });
}

// The address and the time are asked for on each call; the other items are fixed.
WireAnswer SampleServer::State::ServerSettings(const ServerCall&) const {
  const std::string settings = kxtest::WriteFieldRecord({
      {"FORCE_LOGIN_SSL_MODE", "N"},
      {"LOGIN_SSL_PORT", "0"},
      {"IS_SSPR_ENABLED", "N"},
      {"DISABLE_PASSWORD_ZEL_ENCRYPTION", "N"},
      {"ASYNC_MAIL_ENABLED", "N"},
      {"EXTERNAL_AUTH_MODE", "N"},
      {"ZEL_VERSION_COMPATIBLE", "Y"},
      {"BRAND", "Sample"},
      {"BRAND_DISPLAY_NAME", "Sample server"},
      {"SERVER_ADDRESS", protocol.BaseUrl()},
      {"ServerCurrentTime", Now()},
  });
  return Succeeded({TypedItem::Str(settings)});
}

// Reads the record, checks name and password, and only then opens a session, so a failed login
// takes no place in the table. The name may differ in case from the configured one; the password
// must match exactly.
WireAnswer SampleServer::State::Login(const ServerCall& call) {
  const auto request = RecordArgument(call, 0);
  if (!request) return Failed(kInvalidRequest, "the login record is missing or cannot be read.");
  const auto userName = Item(*request, "USER_NAME");
  const auto passwordText = Item(*request, "PASSWORD");
  // A missing password and a malformed scrambled one both end as nullopt. They are answered like a
  // wrong password, not like an invalid request.
  const auto password = passwordText ? ReadLoginPassword(*passwordText) : std::nullopt;
  // Both are checked before answering, so the answer does not tell which one was wrong.
  const bool userMatches = userName && kxtest::EqualsNoCase(*userName, options.userName);
  const bool passwordMatches = password && SamePassword(*password, options.password);
  if (!userMatches || !passwordMatches) return Failed(kLoginFailed);

  // Opened under the configured spelling, not the one typed. If the user is "admin" and the client
  // sends "ADMIN", the session and its private settings still belong to "admin".
  const auto session = sessions.Open(options.userName);
  if (!session) return Failed(kTooManySessions);
  const std::string reply = kxtest::WriteFieldRecord({
      {"LOGIN_SESSION_ID", std::to_string(session->id)},
      {"LOGIN_SESSION_KEY", session->key},
      {"USER_NAME", session->userName},
      {"IS_SYSTEM", "N"},
      {"SITE_VERSION", "1.0"},
      {"SITE_BUILD_NUMBER", "1"},
      {"ServerCurrentTime", Now()},
      {"LAST_LOGIN_INFO", ""},
  });
  // The id and the key go out twice, inside the record and as items of their own, so both places
  // must be filled from the same session. The two intervals are sent as bare counts in the units
  // of their option types.
  return Succeeded({TypedItem::Str(reply), TypedItem::Pint(session->id), TypedItem::Str(session->key),
                    TypedItem::Pint(options.pingInterval.count()), TypedItem::Pint(options.inactivityLimit.count())});
}

// Close can fail although OnSession has just found the session, for instance when two logouts
// arrive together. The later one is then answered as not logged in.
WireAnswer SampleServer::State::Logout(const ServerCall& call, const Session&) {
  if (!sessions.Close(call.sessionId, call.sessionText)) return Failed(kNotLoggedIn);
  return Succeeded({});
}

WireAnswer SampleServer::State::VisibleProjects(const ServerCall& call, const Session&) const {
  const auto domainName = Argument(call, 0);
  if (!domainName) return Failed(kInvalidRequest, "the domain name is missing.");
  // Looked up first so that an unknown domain is an error and not an empty list. "default" is
  // found as "DEFAULT" and gives the projects Demo and Sandbox.
  const std::string domain = site.FindDomain(*domainName);
  if (domain.empty()) return Failed(kNoSuchProject, *domainName);
  return Succeeded({TypedItem::Str(NameListRecord(site.ProjectNames(domain)))});
}

// Finds the project, ties it to the session under a new project session id, and answers with the
// project's data and the settings a client starts with.
WireAnswer SampleServer::State::ConnectProject(const ServerCall& call, const Session& session) {
  const auto request = RecordArgument(call, 0);
  if (!request) return Failed(kInvalidRequest, "the project record is missing or cannot be read.");
  // A missing name becomes an empty string, which matches no project. A request with only the
  // domain DEFAULT therefore fails with the detail "DEFAULT/".
  const std::string domainName = Item(*request, "DOMAIN_NAME").value_or("");
  const std::string projectName = Item(*request, "PROJECT_NAME").value_or("");
  const SampleProject* project = site.FindProject(domainName, projectName);
  if (!project) return Failed(kNoSuchProject, domainName + "/" + projectName);

  // Each connect gets a new id, even for the same project. It must never be -1, the value that
  // marks a session without a project.
  const int32_t projectSessionId = RandomPositiveId();
  // Done before the reply is built, so a client never receives a project id that its session does
  // not hold. It fails when the session has gone since OnSession found it.
  if (!sessions.SetProject(session.id, session.key, projectSessionId, project->domainName, project->name))
    return Failed(kNotLoggedIn);
  // Uses the names as the site stores them. For a request naming "default" and "demo" the reply
  // says DEFAULT and Demo, and DBName is DEFAULT_Demo_db. The two settings items differ only in
  // the owner: empty for everybody, the user's name for the private ones.
  const std::string reply = kxtest::WriteFieldRecord({
      {"PROJECT_SESSION_ID", std::to_string(projectSessionId)},
      {"PROJECT_UID", project->uid},
      {"DOMAIN_NAME", project->domainName},
      {"PROJECT_NAME", project->name},
      {"DBName", project->domainName + "_" + project->name + "_db"},
      {"SearchSupported", "N"},
      {"GetConnectedProjectDescriptor", ProjectDescriptorRecords({*project})},
      {"GetCommonSettingsPublic", settings.AllCategories("")},
      {"GetCommonSettingsPrivate", settings.AllCategories(session.userName)},
  });
  return Succeeded({TypedItem::Str(reply), TypedItem::Pint(projectSessionId)});
}

// The first two items can be constant: without a valid session OnSession has already answered with
// an error.
WireAnswer SampleServer::State::ConnectionState(const Session& session) const {
  return Succeeded({TypedItem::Str(kxtest::WriteFieldRecord({
      {"CONNECTED", "Y"},
      {"LOGGEDIN", "Y"},
      {"PROJECTCONNECTED", session.projectSessionId == -1 ? "N" : "Y"},
  }))});
}

namespace {

// The types section of the sample project: its requirement types (a folder, an undefined type and
// "Functional", whose requirements may be covered directly) and the subtypes of its tests.
std::string SampleTypesSection() {
  using kxtest::WriteFieldRecord;
  // Only the id, the name and the direct coverage differ between the requirement types; the other
  // items are the same for each.
  const auto requirementType = [](const char* id, const char* name, const char* coverage) {
    return WriteFieldRecord({{"TPR_TYPE_ID", id},
                             {"TPR_NAME", name},
                             {"TPR_PREFIX", ""},
                             {"TPR_EDITING_CONTROL", ""},
                             {"TPR_HAS_DIRECT_COVERAGE", coverage},
                             {"TPR_RISK_ANALYSIS_TYPE", "0"},
                             {"TPR_RICH_TEXT_TEMPLATE", ""},
                             {"TPR_ICON_STREAM2", ""},
                             {"VALID_PARENT_TYPES", ""},
                             {"VALID_CHILD_TYPES", ""},
                             {"IS_TEMPLATE", "Y"},
                             {"TypedFields", ""}});
  };
  const std::string requirements = requirementType("0", "Folder", "N") + requirementType("1", "Undefined", "N") +
                                   requirementType("3", "Functional", "Y");
  // The first record names the default subtype by its EST_ID, so it has to change along with the
  // records after it.
  const std::string tests = WriteFieldRecord({{"DEFAULT_SUBTYPE", "MANUAL"}}) +
                            WriteFieldRecord({{"EST_ID", "MANUAL"}, {"EST_NAME", "Manual"}}) +
                            WriteFieldRecord({{"EST_ID", "AUTOMATED"}, {"EST_NAME", "Automated"}});
  // Three levels of record text: the type records form the REQ and TEST items, those form DATA,
  // and DATA stands beside the digest.
  return WriteFieldRecord({{"DIGEST", "sample-types-1"},
                           {"DATA", WriteFieldRecord({{"REQ", requirements}, {"TEST", tests}})}});
}

}  // namespace

// The sample project's customization: its version, its lists, its types and its fields.
WireAnswer SampleServer::State::CustomizationData(const Session& session) const {
  // The content is the same for every sample project, so it only matters that one is connected,
  // not which.
  if (session.projectSessionId == -1) return Failed(kNoProjectConnected);
  return Succeeded({TypedItem::Str(kxtest::WriteFieldRecord(
      {{"VERSION", "1"}, {"Lists", ListsSectionRecord()}, {"Types", SampleTypesSection()},
       {"Fields", SampleFieldsSection()}}))});
}

WireAnswer SampleServer::State::ByCodeValues(const ServerCall& call, const Session& session) const {
  if (session.projectSessionId == -1) return Failed(kNoProjectConnected);
  // The request text is parsed inside SampleByCodeValues, so its parse error surfaces here. A
  // missing argument is passed on as empty text.
  try {
    return Succeeded({TypedItem::Str(SampleByCodeValues(Argument(call, 0).value_or("")))});
  } catch (const kxtest::FieldRecordError&) {
    return Failed(kInvalidRequest, "the reference records cannot be read.");
  }
}

namespace {

// The owner of the settings a request names: the user for "Private" "Y", else everybody.
std::string SettingsOwner(const FieldItems& request, const Session& session) {
  // Without a "Private" item the settings are the public ones. The name comes from the session, so
  // a request can choose between private and public but cannot name another user.
  return kxtest::EqualsNoCase(Item(request, "Private").value_or("N"), "Y") ? session.userName : std::string();
}

}  // namespace

WireAnswer SampleServer::State::GetSetting(const ServerCall& call, const Session& session) const {
  const auto request = RecordArgument(call, 0);
  if (!request) return Failed(kInvalidRequest, "the settings record is missing or cannot be read.");
  // "Value" is passed on as an optional, which lets Read tell a missing item from an empty one. A
  // missing category becomes an empty string and is not refused here.
  return Succeeded({TypedItem::Str(
      settings.Read(SettingsOwner(*request, session), Item(*request, "Category").value_or(""), Item(*request, "Value")))});
}

// Takes several records in one call, where reading and deleting take one. Post gets the user's
// name and the whole records; no owner is worked out here.
WireAnswer SampleServer::State::PostSetting(const ServerCall& call, const Session& session) {
  const auto text = Argument(call, 0);
  if (!text) return Failed(kInvalidRequest, "the settings records are missing.");
  std::vector<FieldItems> records;
  try {
    // All records are parsed before Post is called, so unreadable text stores nothing.
    records = kxtest::ReadFieldRecords(*text);
  } catch (const kxtest::FieldRecordError&) {
    return Failed(kInvalidRequest, "the settings records cannot be read.");
  }
  if (!settings.Post(session.userName, records))
    return Failed(kInvalidRequest, "a settings record has no category or no name.");
  return Succeeded({TypedItem::Str("")});
}

WireAnswer SampleServer::State::DeleteSetting(const ServerCall& call, const Session& session) {
  const auto request = RecordArgument(call, 0);
  if (!request) return Failed(kInvalidRequest, "the settings record is missing or cannot be read.");
  const std::string category = Item(*request, "Category").value_or("");
  // A missing and an empty category are both refused, so a deletion always names what it removes.
  if (category.empty()) return Failed(kInvalidRequest, "the category is missing.");
  // The result is not looked at: the client gets the same answer whether or not the category held
  // anything.
  settings.DeleteCategory(SettingsOwner(*request, session), category);
  return Succeeded({TypedItem::Str("")});
}

// Writes back the "no project" state, -1 and empty names. From then on the calls that need a
// project answer kNoProjectConnected until the next ConnectProject.
WireAnswer SampleServer::State::DisconnectProject(const ServerCall&, const Session& session) {
  if (!sessions.SetProject(session.id, session.key, -1, {}, {})) return Failed(kNotLoggedIn);
  return Succeeded({});
}

WireAnswer SampleServer::State::ProjectProperties(const ServerCall& call, const Session& session) const {
  // The call must carry the id of the current connection. After a client has connected to a second
  // project, a call that still holds the first id is refused instead of being answered with the
  // wrong project.
  if (session.projectSessionId == -1 || call.projectSessionId != session.projectSessionId)
    return Failed(kNoProjectConnected);
  // The session keeps only names, so the project is looked up again; ConnectProject stored them in
  // the site's spelling.
  const SampleProject* project = site.FindProject(session.domainName, session.projectName);
  if (!project) return Failed(kNoProjectConnected);
  return Succeeded({TypedItem::Str(ProjectPropertiesRecord(*project))});
}

// Throws std::invalid_argument for options that Checked refuses.
SampleServer::SampleServer(SampleServerOptions options) : state_(std::make_unique<State>(std::move(options))) {}

// Defined here, where State is a complete type, because destroying the pointer to it needs the
// full definition.
SampleServer::~SampleServer() = default;

uint16_t SampleServer::Port() const { return state_->protocol.Http().Port(); }

std::string SampleServer::BaseUrl() const { return state_->protocol.BaseUrl(); }

std::string SampleServer::EntryUrl() const { return state_->protocol.EntryUrl(kServletPath); }

size_t SampleServer::SessionCount() const { return state_->sessions.Count(); }

int SampleServer::ConnectionCount() const { return state_->protocol.Http().ConnectionCount(); }

}  // namespace kxsample
