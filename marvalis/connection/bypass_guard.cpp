/*
 * Keeps three independent flags for each thread and the guards that raise them. A constructor
 * copies its flag into previous_ before setting it to true, and the destructor writes that copy
 * back, so an inner guard that ends leaves the flag raised for the outer one. Guards of one kind
 * therefore have to end in reverse order, on the thread that made them.
 */
#include "connection/bypass_guard.h"

namespace {

thread_local bool fieldCheckBypassRaised = false;
thread_local bool workflowBypassRaised = false;
thread_local bool internalOperationRaised = false;

}  // namespace

CFieldCheckBypassGuard::CFieldCheckBypassGuard() : previous_(fieldCheckBypassRaised) {
  fieldCheckBypassRaised = true;
}

CFieldCheckBypassGuard::~CFieldCheckBypassGuard() { fieldCheckBypassRaised = previous_; }

CWorkflowBypassGuard::CWorkflowBypassGuard() : previous_(workflowBypassRaised) { workflowBypassRaised = true; }

CWorkflowBypassGuard::~CWorkflowBypassGuard() { workflowBypassRaised = previous_; }

CInternalOperationGuard::CInternalOperationGuard() : previous_(internalOperationRaised) {
  internalOperationRaised = true;
}

CInternalOperationGuard::~CInternalOperationGuard() { internalOperationRaised = previous_; }

namespace Global {

bool FieldCheckBypassRaisedOnThread() { return fieldCheckBypassRaised; }
bool WorkflowBypassRaisedOnThread() { return workflowBypassRaised; }
bool InternalOperationRaisedOnThread() { return internalOperationRaised; }

bool SetInternalOperationOnThread(bool raised) {
  const bool previous = internalOperationRaised;
  internalOperationRaised = raised;
  return previous;
}

}  // namespace Global
