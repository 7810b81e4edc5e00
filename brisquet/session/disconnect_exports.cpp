// Closing a session: KxAPI_Disconnect empties the caches, releases the second and the context
// connections, stops the connection thread and closes the project, keeping the connection object and
// its server session; KxAPI_UnInitKxClient empties the caches and stops the thread.
#include "context/context_connection.h"
#include "frame/exception_message.h"
#include "frame/export_boundary.h"
#include "frame/late_bound.h"
#include "kx/comerror.h"
#include "kxapi.h"
#include "lookups/session_caches.h"

namespace {

const ExportCourse kNoConnectionNeeded{.needsConnection = false};

// The second connection of GetKxConnectionEx: its project closed, its session ended, dropped.
void ReleaseSecondConnection() noexcept {
  _variant_t& second = FlatApi().secondConnection;
  try {
    if (second.vt == VT_DISPATCH && second.pdispVal) {
      IDispatch* connection = second.pdispVal;
      if (LateTruth(LateGet(connection, u"ProjectConnected"))) LateMethod(connection, u"DisconnectProject");
      if (LateTruth(LateGet(connection, u"Connected"))) LateMethod(connection, u"ReleaseConnection");
    }
  } catch (...) {
  }
  VariantClear(&second);
}

void StopConnectThread() {
  std::function<void()> stop = std::move(FlatApi().stopConnectThread);
  FlatApi().stopConnectThread = nullptr;
  if (stop) stop();
}

// The failure rule of both: E_UNEXPECTED (the server session may be gone already) counts as done.
template <class Steps>
int32_t Closing(Steps&& steps) {
  try {
    steps();
    return 0;
  } catch (const _com_error& error) {
    if (error.Error() == E_UNEXPECTED) return 0;
    FlatApi().lastError = GetExceptionMessage();
    return 2;
  } catch (...) {
    FlatApi().lastError = GetExceptionMessage();
    return 2;
  }
}

}  // namespace

KXAPI int32_t KxAPI_Disconnect() {
  return RunExportOr(
      kNoConnectionNeeded, [](OldServerBackEnd& old) { return old.KxAPI_Disconnect(); },
      [](IDispatch* connection) {
        return Closing([connection] {
          ClearApiCaches();
          ReleaseSecondConnection();
          ReleaseContextConnection();
          StopConnectThread();
          if (connection && LateTruth(LateGet(connection, u"ProjectConnected"))) {
            LateMethod(connection, u"DisconnectProject");
          }
        });
      });
}

KXAPI int32_t KxAPI_UnInitKxClient() {
  return RunExport(kNoConnectionNeeded, [](IDispatch*) {
    return Closing([] {
      ClearApiCaches();
      StopConnectThread();
    });
  });
}
