// What a test-lab folder's COM object asks of its data object beyond the generic entity: the
// target-cycle setter, the flat-view factory of the test instances below the folder and the two
// instance counts. The test lab's folder data class implements it; the folder object finds it on
// its data object with dynamic_cast, and a data object without it answers "... is not available
// yet.".
//
// Each member runs on the caller's thread and takes the data object's own locks; none is called
// under a factory's lock.
#pragma once

#include "kx/variant.h"
#include "kx/windows.h"

class CRemApiLinkXPtr;
struct IDispatch;

class ITestLabFolderWorkers {
 public:
  // Sets the folder's target cycle (CF_ASSIGN_RCYC) from a cycle id or cycle object.
  virtual HRESULT PutTargetCycle(const VARIANT& cycle, const CRemApiLinkXPtr& link) = 0;
  // A new flat-view factory of the test instances in the folder's subtree (one reference for the
  // caller).
  virtual HRESULT TestInstanceFlatViewFactory(const CRemApiLinkXPtr& link, IDispatch** factory) = 0;
  // The number of test instances below the folder, and of those not yet run.
  virtual HRESULT GetInstancesInformation(const CRemApiLinkXPtr& link, LONG* all, LONG* notExecuted) = 0;

 protected:
  virtual ~ITestLabFolderWorkers() = default;
};
