// Connecting the connection object to a project: KxAPI_Connect re-uses the project the object has
// open for the same domain, project and user, else (re)connects; then the download rules, the
// LAN-only mode and the folder mappings.
#include <string>

#include "connection/connection_object.h"
#include "frame/exception_message.h"
#include "frame/export_boundary.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "lookups/path_resolution.h"
#include "session/download_rules.h"
#include "text/string_list.h"
#include "text/string_methods.h"
#include "translate/translate.h"

namespace {

// Connect() clears lastError and reports a missing connection object itself, with its own text and
// the answer 1, so both are switched off here.
const ExportCourse kOwnCourse{.clearsLastError = false, .needsConnection = false};

// Used on both sides of the comparison in OpenProject, so an empty domain equals DEFAULT there.
// The connect call itself passes the stored domain unchanged.
std::u16string DomainOrDefault(const std::u16string& domain) { return domain.empty() ? u"DEFAULT" : domain; }

// From 800 a project opened by ConnectProjectEx gets plain memo texts and a kept session.
void AfterConnectProjectEx(IDispatch* connection, int32_t version) {
  if (!From800(version)) return;
  LatePut(connection, u"IgnoreHtmlFormat", LateTruthArg(true));
  LatePut(connection, u"KeepConnection", LateTruthArg(true));
}

// Steps 7 and 8: keeps the open project of the same names, else (re)connects.
void OpenProject(IDispatch* connection, const std::u16string& password) {
  FlatApiState& state = FlatApi();
  // Decides both the comparison and the connect method: below 750 the domain is neither compared
  // nor passed.
  const bool domains = From750(state.version);
  if (LateTruth(LateGet(connection, u"ProjectConnected"))) {
    bool same = true;
    if (domains) {
      same = SameText(DomainOrDefault(LateText(LateGet(connection, u"DomainName"))),
                      DomainOrDefault(state.domainName));
    }
    same = same && SameText(LateText(LateGet(connection, u"ProjectName")), state.projectName) &&
           SameText(LateText(LateGet(connection, u"UserName")), state.userName);
    if (same) return;
    // Reached when the domain, project or user differs; the open project is closed before the
    // other one is connected.
    LateMethod(connection, u"DisconnectProject");
  }
  if (domains) {
    LateMethod(connection, u"ConnectProjectEx",
               {LateArg(state.domainName), LateArg(state.projectName), LateArg(state.userName), LateArg(password)});
    AfterConnectProjectEx(connection, state.version);
  } else {
    LateMethod(connection, u"ConnectProject",
               {LateArg(state.projectName), LateArg(state.userName), LateArg(password)});
  }
}

// Answers 1 without a connection object, 2 when the server is not connected or the project could
// not be opened, and 0 once it is open. The names are stored in FlatApi() first because
// OpenProject compares and connects with them.
int32_t Connect(IDispatch* connection, const char* dbPath, const char* userName, const char* password) {
  FlatApiState& state = FlatApi();
  int32_t result = 2;
  state.lastError.clear();
  try {
    if (!connection) {
      state.lastError = TranslateStr(u"No Marvalis connection");
      return 1;
    }
    state.projectName = PCharToStr(dbPath);
    const size_t dot = state.projectName.find(u'.');
    // The first dot splits: QA.Web.2 gives domain QA and project Web.2. Without a dot, domainName
    // keeps its earlier value, which is how the domain set by KxAPI_ConnectEx gets here. Below 750
    // the dot stays part of the project name.
    if (From750(state.version) && dot != std::u16string::npos) {
      state.domainName = state.projectName.substr(0, dot);
      state.projectName = state.projectName.substr(dot + 1);
    }
    state.userName = PCharToStr(userName);
    state.password.Set(PCharToStr(password));
    const std::u16string passwordArgument = BuildPasswordArgument();
    // Connected concerns the server session, which must exist before a project can be opened;
    // ProjectConnected in OpenProject concerns the project.
    if (!LateTruth(LateGet(connection, u"Connected"))) {
      state.lastError = TranslateStr(u"Connection not initialized");
      return 2;
    }
    OpenProject(connection, passwordArgument);
    // Set as soon as the project is open: a failure in the steps that follow leaves its text in
    // lastError, but the answer remains 0.
    result = 0;
    EnsureDownloadRules(connection);
    DecideLanOnlyMode();
    if (CPathResolution* resolution = PathResolution(); resolution && resolution->IsUnixServer(connection)) {
      resolution->LoadFolderMappings(connection);
    }
  } catch (...) {
    state.lastError = GetExceptionMessage();
  }
  return result;
}

}  // namespace

KXAPI int32_t KxAPI_Connect(const char* dbPath, const char* testRepository, const char* userName,
                            const char* password) {
  return RunExport(kOwnCourse, [&](IDispatch* connection) {
    ApiCall::TKxLoger& log = ApiCallLog();
    log.LogStart(u"KxAPI_Connect");
    // An old server gets the four arguments as they came, and Connect() is not run; NoBackEnd()
    // supplies the answer when there is no back end.
    if (FlatApi().oldServer) {
      OldServerBackEnd* backEnd = OldServer();
      return backEnd ? backEnd->KxAPI_Connect(dbPath, testRepository, userName, password)
                     : export_boundary::NoBackEnd();
    }
    const int32_t result = Connect(connection, dbPath, userName, password);
    log.LogEnd(u"KxAPI_Connect");
    return result;
  });
}

KXAPI int32_t KxAPI_ConnectEx(const char* domain, const char* project, const char* userName, const char* password) {
  return RunExport(kOwnCourse, [&](IDispatch*) {
    FlatApiState& state = FlatApi();
    // Must be stored before KxAPI_Connect runs, since that call has no domain parameter. Below 750
    // it is emptied, so no earlier domain lingers.
    state.domainName = From750(state.version) ? PCharToStr(domain) : std::u16string();
    // A project containing a dot is still split in Connect() from 750 on, and its prefix then
    // replaces the domain stored here.
    return KxAPI_Connect(project, "", userName, password);
  });
}
