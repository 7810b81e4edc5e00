// The connection exports: creating the connection object or taking over the host's, handing it
// out, checking the server and releasing it.
#include <string>

#include "connection/connection_activation.h"
#include "connection/connection_object.h"
#include "context/new_bug_form.h"
#include "frame/caller_buffer.h"
#include "frame/export_boundary.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "frame/version_number.h"
#include "kx/codepage.h"
#include "kxapi.h"
#include "log/api_call_log.h"
#include "text/string_list.h"
#include "translate/translate.h"

namespace {

// For exports that have to work before a connection exists, among them those that create one.
const ExportCourse kNoConnectionNeeded{.needsConnection = false};
const ExportCourse kKeepsTextNoConnectionNeeded{.clearsLastError = false, .needsConnection = false};

// Creation, then the old-server back end; `appendStack` for the plain export.
template <class InitOldServer>
int32_t InitInstance(const char* server, bool appendStack, InitOldServer&& initOldServer) {
  // Tries the connection classes first and turns to the old-server back end when none could be
  // created. Answers 0 when either succeeds, 1 when there is no back end, else the back end's own
  // code. The outcome is kept in state.oldServer, by which KxServerRelease and SetKxConnection
  // choose their course.
  FlatApiState& state = FlatApi();
  state.lastError.clear();
  state.serverName = NormalizeServerName(PCharToStr(server));
  std::u16string message;
  const int32_t created = CreateConnectionObject(state.serverName, message);
  state.lastError = message;
  if (created == 0) {
    state.oldServer = false;
    return 0;
  }
  OldServerBackEnd* backEnd = OldServer();
  int32_t code = 1;
  std::u16string stack = TranslateStr(kNoOldServerText);
  if (backEnd) {
    code = initOldServer(*backEnd);
    if (code == 0) {
      state.oldServer = true;
      // The call answers 0 here, yet lastError keeps the text of the failed creation.
      state.lastError = message;
      return 0;
    }
    // Zeroed, so that a back end that writes nothing yields an empty stack text.
    char buffer[1024] = {};
    backEnd->KxAPI_GetStackErrorString(buffer);
    stack = KxFromUtf8(buffer);
  }
  state.lastError = message;
  if (appendStack) state.lastError += u"\r\n\r\nKx6.*: " + stack;
  return code;
}

}  // namespace

KXAPI int32_t KxServerInitInstance(const char* other, const char* server) {
  return RunExport(kNoConnectionNeeded, [&](IDispatch*) {
    // `other` reaches the old back end alone; creating the connection object uses just the server.
    return InitInstance(server, true, [&](OldServerBackEnd& old) { return old.KxServerInitInstance(other, server); });
  });
}

KXAPI int32_t KxServerInitInstanceEx(const char* server, int32_t timeout, int32_t further) {
  return RunExport(kNoConnectionNeeded, [&](IDispatch*) {
    // Both numbers matter to the old back end alone. With false, lastError holds the creation
    // message without the back end's stack text.
    return InitInstance(server, false,
                        [&](OldServerBackEnd& old) { return old.KxServerInitInstanceEx(server, timeout, further); });
  });
}

KXAPI void KxServerRelease() {
  RunExport(kNoConnectionNeeded, [](IDispatch* connection) {
    FlatApiState& state = FlatApi();
    state.domainName.clear();
    if (state.oldServer) {
      if (OldServerBackEnd* backEnd = OldServer()) backEnd->KxServerRelease();
      return 0;
    }
    KxAPI_Disconnect();
    if (connection) {
      // Errors while releasing are swallowed so that the reference below is dropped in either
      // case.
      try {
        if (LateTruth(LateGet(connection, u"Connected"))) LateMethod(connection, u"ReleaseConnection");
      } catch (...) {
      }
    }
    // Leaves the variant VT_EMPTY, the state SetKxConnection demands before it accepts another
    // connection.
    VariantClear(&state.connection);
    return 0;
  });
}

KXAPI int32_t KxCheckServer() {
  return RunExportOr(
      ExportCourse{}, [](OldServerBackEnd& old) { return old.KxCheckServer(); },
      [](IDispatch* connection) {
        // Without a server or project connection there is nothing to query, and the answer is 0 as
        // well.
        if (!LateTruth(LateGet(connection, u"Connected")) || !LateTruth(LateGet(connection, u"ProjectConnected"))) {
          return 0;
        }
        CComPtr<IDispatch> command = LateObjectOf(LateGet(connection, u"Command"));
        // The rows are not read: running the statement is the check, so a failure can show only as
        // an exception from these calls.
        LatePut(command, u"CommandText",
                LateArg(u" SELECT SF_USER_LABEL FROM SYSTEM_FIELD WHERE SF_COLUMN_NAME = 'BG_BUG_ID'"));
        LateMethod(command, u"Execute");
        return 0;
      });
}

KXAPI int32_t SetKxConnection(VARIANT connection) {
  return RunExport(kKeepsTextNoConnectionNeeded, [&](IDispatch*) {
    FlatApiState& state = FlatApi();
    // Both refusals answer 2, but just the one for an existing connection sets a text.
    if (state.oldServer) return 2;
    if (state.connection.vt != VT_EMPTY) {
      state.lastError = TranslateStr(u"Connection already exists");
      return 2;
    }
    // The assignment copies the variant and takes a reference of its own, so the host still
    // releases the one it holds.
    state.connection = connection;
    return 0;
  });
}

KXAPI int32_t KxAPI_InitKxClient(VARIANT connection, const char* server, const char* user, const char* password,
                                 const char* domain, const char* project, void*) {
  return RunExport(kKeepsTextNoConnectionNeeded, [&](IDispatch*) {
    ApiCall::TKxLoger& log = ApiCallLog();
    log.LogStart(u"KxAPI_InitKxClient");
    // The password is left out of the log on purpose; keep it so when adding fields.
    log.LogMessage(u"Server: " + PCharToStr(server) + u", User: " + PCharToStr(user) + u", Domain: " +
                   PCharToStr(domain) + u", Project: " + PCharToStr(project));
    int32_t result = 0;
    try {
      FlatApiState& state = FlatApi();
      // Replaces a connection already held, where SetKxConnection would refuse.
      state.connection = connection;
      ForgetNewBugForm();
      state.serverName = PCharToStr(server);
      state.domainName = PCharToStr(domain);
      state.projectName = PCharToStr(project);
      state.userName = PCharToStr(user);
      state.password.Set(PCharToStr(password));
      // Has to follow the new connection, since the version is computed from the current one.
      // GetKxConnectionEx later picks its branch by this number.
      state.version = ComputeVersionNumber(CurrentConnection());
      DecideLanOnlyMode();
    } catch (...) {
      // What was assigned before the exception stays in the state; the caller learns of the
      // failure by the 2, and the log still gets its end entry.
      log.LogError(u"General error in InitKxClient");
      result = 2;
    }
    log.LogEnd(u"KxAPI_InitKxClient");
    return result;
  });
}

KXAPI void GetKxConnection(VARIANT* connection) {
  RunExport(kKeepsTextNoConnectionNeeded, [&](IDispatch*) {
    if (!connection) return 0;
    // Frees what the variant held, so the caller must pass an initialised one. The copy then
    // carries its own reference, which the caller has to clear.
    VariantClear(connection);
    const HRESULT hr = VariantCopy(connection, &FlatApi().connection);
    if (FAILED(hr)) _com_issue_error(hr);
    return 0;
  });
}

KXAPI int32_t GetKxConnectionEx(VARIANT* connection) {
  return RunExport(kKeepsTextNoConnectionNeeded, [&](IDispatch*) {
    FlatApiState& state = FlatApi();
    const _variant_t* handedOut = &state.connection;
    // Up to this version the main connection itself is handed out. Beyond it, callers get a second
    // object of the oldest class, logged in to the same project with the stored user and password.
    if (UpTo720(state.version)) {
      if (state.connection.vt == VT_EMPTY) return 2;
    } else {
      // Created on the first request and kept in the state, so later calls hand out the same
      // object.
      if (state.secondConnection.vt != VT_DISPATCH || !state.secondConnection.pdispVal) {
        CComPtr<IDispatch> second = ActivateConnectionClass(3, u"", false);
        state.secondConnection = _variant_t(static_cast<IDispatch*>(second));
        InitOldestConnection(second, state.serverName);
        // Domain "SALES" and project "Demo" give "SALES.Demo"; without a domain it is "Demo"
        // alone.
        const std::u16string projectArgument =
            state.domainName.empty() ? state.projectName : state.domainName + u"." + state.projectName;
        LateMethod(second, u"ConnectProject",
                   {LateArg(projectArgument), LateArg(state.userName), LateArg(BuildPasswordArgument())});
      }
      handedOut = &state.secondConnection;
    }
    // A null pointer skips just the copy; the second connection has been created and connected by
    // then.
    if (connection) {
      VariantClear(connection);
      const HRESULT hr = VariantCopy(connection, handedOut);
      if (FAILED(hr)) _com_issue_error(hr);
    }
    return 0;
  });
}

KXAPI int32_t SetLANOnlyMode(int32_t mode) {
  return RunExport(kKeepsTextNoConnectionNeeded, [&](IDispatch*) {
    FlatApi().lanOnlyMode = mode;
    return 0;
  });
}

KXAPI int32_t GetLANOnlyMode() {
  // Goes through DecideLanOnlyMode and does not simply return the field that SetLANOnlyMode
  // writes.
  return RunExport(kKeepsTextNoConnectionNeeded, [](IDispatch*) { return DecideLanOnlyMode(); });
}
