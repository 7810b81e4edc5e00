#include "connection/bypass_guard.h"

namespace {

thread_local bool fieldCheckBypassRaised = false;
thread_local bool workflowBypassRaised = false;

}  // namespace

CFieldCheckBypassGuard::CFieldCheckBypassGuard() : previous_(fieldCheckBypassRaised) {
  fieldCheckBypassRaised = true;
}

CFieldCheckBypassGuard::~CFieldCheckBypassGuard() { fieldCheckBypassRaised = previous_; }

CWorkflowBypassGuard::CWorkflowBypassGuard() : previous_(workflowBypassRaised) { workflowBypassRaised = true; }

CWorkflowBypassGuard::~CWorkflowBypassGuard() { workflowBypassRaised = previous_; }

namespace Global {

bool FieldCheckBypassRaisedOnThread() { return fieldCheckBypassRaised; }
bool WorkflowBypassRaisedOnThread() { return workflowBypassRaised; }

}  // namespace Global
