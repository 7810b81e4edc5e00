// Run purging: the rights are checked first (deleting runs and steps, changing the status of test
// instances), the purge goes to the server, and the purged runs leave the project's data cache and
// the connection's subscriptions.
#include "connection/kx_connection.h"
#include "connection/project_data.h"
#include "connection/run_purge_record.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/constants/project_map.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"

namespace {

// Entity types of the keys the purge drops.
constexpr LONG kTestType = 10;
constexpr LONG kTestInstanceType = 12;

}  // namespace

void CKxConnection::ForgetPurgedRuns(const CBstr& reply) {
  std::vector<LONG> runs;
  std::vector<RunPurge::PurgedTest> tests;
  RunPurge::ReadReply(reply, runs, tests);
  CKxUserSession* session = link_.UserSession();
  if (!session) return;
  ProjectDataRef project;
  if (FAILED(CProjectData::FindByKey(session->ProjectKey(), project))) {
    SetErrorInfo(0, nullptr);  // a project no longer in the map has nothing to forget
    return;
  }
  CProjectData::DataLock guard(*project);
  for (LONG run : runs) project->RemoveCachedData(CBstr(u"RUN"), CBstr(static_cast<int>(run)), 0);
  for (const RunPurge::PurgedTest& test : tests) {
    const CEntityKey instanceKey(kTestInstanceType, CBstr(static_cast<int>(test.testInstance)));
    project->RemoveDependent(instanceKey, CEntityKey(kTestType, CBstr(static_cast<int>(test.test))));
    project->Unsubscribe(instanceKey, this);
  }
}

HRESULT CKxConnection::PurgeRuns(BSTR TestSetFilter, LONG KeepLast, VARIANT DateUnit, LONG UnitCount,
                                 VARIANT_BOOL StepsOnly) {
  return KxMethod(this, "PurgeRuns", [&]() -> HRESULT {
    return PurgeRuns2(TestSetFilter, nullptr, KeepLast, DateUnit, UnitCount, StepsOnly);
  });
}

HRESULT CKxConnection::PurgeRuns2(BSTR TestSetFilter, BSTR RunFilter, LONG KeepLast, VARIANT DateUnit,
                                  LONG UnitCount, VARIANT_BOOL StepsOnly) {
  return KxMethod(this, "PurgeRuns2", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    CheckDeleteRight(u"RUN");
    CheckDeleteRight(u"STEP");
    CheckTestInstanceRight();
    RunPurge::Request request;
    request.testSetFilter = TestSetFilter ? TestSetFilter : u"";
    request.runFilter = RunFilter ? RunFilter : u"";
    request.keepLast = KeepLast;
    request.dateUnit = &DateUnit;
    request.unitCount = UnitCount;
    request.stepsOnly = StepsOnly != VARIANT_FALSE;
    const CBstr text = RunPurge::RecordText(request);
    CComBSTR reply;
    Global::ServerCalls(link_).PurgeRuns(CComBSTR(text.GetString()), &reply);
    ForgetPurgedRuns(CBstr(static_cast<BSTR>(reply), true));
    return S_OK;
  });
}
