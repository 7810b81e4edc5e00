// The privileged states a call can run in, raised for the current thread only:
//   field-check bypass  field permission and setting-mask checks let everything through;
//   workflow bypass     the customization's workflow treats the caller as the system user;
//   internal operation  the object model's own server-folder put of an extended storage: the
//                       storage's repository check and the upload size limit let it through.
// A guard raises its state until it ends, whatever way the scope is left, and puts back the state
// it found, so guards nest. Other threads never see it. The login info's stored flags (a
// privileged login) are the other way a state is set; CLoginInfo::FieldCheckBypass and
// WorkflowBypass answer both.
#pragma once

class CFieldCheckBypassGuard {
 public:
  CFieldCheckBypassGuard();
  ~CFieldCheckBypassGuard();
  CFieldCheckBypassGuard(const CFieldCheckBypassGuard&) = delete;
  CFieldCheckBypassGuard& operator=(const CFieldCheckBypassGuard&) = delete;

 private:
  bool previous_;
};

class CWorkflowBypassGuard {
 public:
  CWorkflowBypassGuard();
  ~CWorkflowBypassGuard();
  CWorkflowBypassGuard(const CWorkflowBypassGuard&) = delete;
  CWorkflowBypassGuard& operator=(const CWorkflowBypassGuard&) = delete;

 private:
  bool previous_;
};

class CInternalOperationGuard {
 public:
  CInternalOperationGuard();
  ~CInternalOperationGuard();
  CInternalOperationGuard(const CInternalOperationGuard&) = delete;
  CInternalOperationGuard& operator=(const CInternalOperationGuard&) = delete;

 private:
  bool previous_;
};

namespace Global {
// Whether a guard has raised the state on the calling thread.
bool FieldCheckBypassRaisedOnThread();
bool WorkflowBypassRaisedOnThread();
bool InternalOperationRaisedOnThread();
// Sets the calling thread's internal-operation state without a guard (the link services' flag
// setter, whose callers restore the value they read); answers the state it found.
bool SetInternalOperationOnThread(bool raised);
}  // namespace Global
