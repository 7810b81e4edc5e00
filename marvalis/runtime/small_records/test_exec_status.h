// CTestExecStatus (coclass TestExecStatus): the status of one test while its test set runs under
// the execution controller, as one status record of the controller gave it. Read-only for
// clients; the test set's execution status fills it once, right after making it.
//
// Locks: the object's critical section guards its three texts; the two numbers are plain values
// written by the fill before the object is handed out, read without the lock.
#pragma once

#include "kx/sync.h"
#include "runtime_exec_status_classes.h"
#include "runtime/strings/cbstr.h"

class CTestExecStatus : public KxImplements_TestExecStatus<CTestExecStatus> {
 public:
  CTestExecStatus();
  ~CTestExecStatus();

  // The five texts of a status record ("status_test_id", "status_message", "status_status",
  // "status_tstest_id", "status_test_instance"). Nothing changes unless both the test id text and
  // the test instance's id text are non-empty; then each number is its text's value (-1 for a
  // text that is no 32-bit number) and the message, status and instance id text are kept.
  void Fill(const WCHAR* testId, const WCHAR* message, const WCHAR* status, const WCHAR* tstestId,
            const WCHAR* testInstance);

  HRESULT get_TestId(LONG* pVal) override;
  HRESULT get_Message(BSTR* pVal) override;
  HRESULT get_Status(BSTR* pVal) override;
  // A VT_BSTR holding a new copy of the instance id text.
  HRESULT get_TSTestId(VARIANT* pVal) override;
  HRESULT get_TestInstance(LONG* pVal) override;

 private:
  LONG testId_ = 0;
  LONG testInstance_ = 0;
  CBstr message_;
  CBstr status_;
  CBstr tstestId_;
  CRITICAL_SECTION section_;
};
