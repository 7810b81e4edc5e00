// CKxMailConditions (coclass KxMailConditions): the project's automatic-mail conditions, one rule
// per user and per user group. The set is read from the server ("GetMailCondition"), edited in
// memory with a change flag per condition and saved in one request ("PutMailCondition") that
// lists the added, changed and deleted conditions. The set can be locked on the server like an
// entity (kind "MAILCOND", key 0).
//
// Every member works under the object's lock; those that touch the conditions answer E_INVALIDARG
// "The mail conditions data is not loaded." before a successful Load and after Close (Close(false)
// always succeeds). The lock members work loaded or not: a client locks before it loads.
#pragma once

#include "connection/kx_base.h"
#include "connection_mail_conditions.h"
#include "customization_root.h"
#include "kx/com/coclass.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/com/x_multi_dual_impl.h"
#include "runtime/containers/lockable.h"
#include "runtime/strings/cbstr.h"

class CKxMailConditions : public XMultiDualImpl,
                          public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CKxMailConditions>,
                          public KxSupportErrorInfoOf<CKxMailConditions>,
                          public IDispatchImpl<IKxMailConditions>,
                          public IDispatchImpl<IObjectLockingSupport2>,
                          public CKxBase,
                          public CLockable {
  KX_COCLASS(CKxMailConditions, KxMailConditions)

 public:
  static constexpr const WCHAR* kLockKind = u"MAILCOND";
  static constexpr LONG kLockKey = 0;

  // A new, unloaded object holding a copy of the link.
  static HRESULT Create(const CRemApiLinkXPtr& link, IDispatch** out);

  // ---- IObjectLockingSupport, IObjectLockingSupport2 ----
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  // Asks the server only when the cached lock state is stale.
  HRESULT LockObject(VARIANT_BOOL* locked) override;
  HRESULT UnLockObject() override;
  HRESULT GetLockParams(BSTR* userName, BSTR* machineName) override;

  // ---- IKxMailConditions ----
  // Failure: E_INVALIDARG "Cannot load mail conditions.", the object stays unloaded.
  HRESULT Load() override;
  // Null when the key has no condition that is not deleted.
  HRESULT get_Condition(BSTR Name, VARIANT_BOOL IsUserCondition, BSTR* pVal) override;
  HRESULT put_Condition(BSTR Name, VARIANT_BOOL IsUserCondition, BSTR newVal) override;
  HRESULT DeleteCondition(BSTR Name, VARIANT_BOOL IsUserCondition) override;
  // Saving or not, the object is unloaded afterwards; a failed save answers E_INVALIDARG
  // "Cannot save mail conditions." and the changes are lost.
  HRESULT Close(VARIANT_BOOL NeedToSave) override;
  // The keys of the conditions not deleted, in order; groups without their "@" unless real names
  // are asked for.
  HRESULT get_ItemList(VARIANT_BOOL GetRealNames, IList** pVal) override;

 private:
  // E_INVALIDARG with its message while not loaded, else S_OK.
  HRESULT CheckLoaded();
  void Unload();

  bool loaded_ = false;
  CBstr text_;
};
