// The stored results of a run: the result entity and its factory. Their maps, late-bound orders
// and error-information lists come from their coclasses (idl/marvalis/instances_rows_dependent.idl),
// the factory's table and type code from its row of the factory classes.
//
// A result is the source of _DIAsyncResultProgress, whose events its queued storage operations
// fire on the queue's thread: its skeleton's connection point (from the coclass's source line)
// keeps each sink's cookie of the Global Interface Table (IConnectionPointImplMT,
// kx/com/connection_point.h), so a firing reaches every sink through the table on the firing
// thread. The storage members, the queue and the transport's
// progress notifications (IKxProgressNotify) come with the stored results.
#pragma once

#include "instances/factory_facts.h"
#include "instances_rows_dependent_classes.h"
#include "kx/com/connection_point.h"
#include "kx/com/event_firing.h"
#include "runtime/errors/make_error.h"
#include "runtime_errors.h"

class CResult : public KxImplements_Result<CResult> {
 public:
  // ---- IKxProgressNotify: the transport's progress while a queued operation runs ----
  HRESULT OnProgress(LONG, LONG, BSTR) override { return KxImpl().NotAvailable(u"OnProgress"); }
  HRESULT OnDataAvailable(ULONG) override { return KxImpl().NotAvailable(u"OnDataAvailable"); }
  HRESULT OnServerProgress(LONG, BSTR) override { return KxImpl().NotAvailable(u"OnServerProgress"); }
  HRESULT OnMessage(BSTR) override { return KxImpl().NotAvailable(u"OnMessage"); }

  // The point the result's progress events are fired through (KxFireEvent, any thread).
  KxGitConnectionPointCore& ProgressPoint() { return *GetConnectionPoint(); }
};

class CResultFactory : public KxImplements_ResultFactory<CResultFactory> {
 public:
  // The services' InvalidateLists: ITEM_E_NO_ADD (1421) "You do not have the required permissions
  // to execute this action." without the right to act on the owner's type, else the base's check
  // and the cached lists dropped. The owned AddItem runs the base's directly.
  HRESULT BeforeAddItem() override {
    if (!CheckOwnerTypePermission())
      return Global::MakeKxError(ITEM_E_NO_ADD, 362u, GetObjectCLSID(), KxIidOf<IBaseFactory>());
    return CBaseFactory::BeforeAddItem();
  }
  // A data object that cannot be made is an allocation failure: E_OUTOFMEMORY, never an empty
  // holder with success (a creator that answers success without an object, or out of memory).
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override {
    RefPtr<CKxBaseField> made;
    HRESULT hr = KxImplements_ResultFactory<CResultFactory>::CreateItemData(made);
    if (hr == E_POINTER || (SUCCEEDED(hr) && made.IsNull())) return E_OUTOFMEMORY;
    if (FAILED(hr)) return hr;
    entity = made;
    return hr;
  }
};
