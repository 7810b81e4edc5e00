// CTestParameter (coclass TestParameter): a parameter of a manual test (table TEST_PARAMS, type
// code 67), on the entity level of the entity-related items (its row in
// idl/marvalis/testplan_rows.idl), made by the test's parameter factory (parameter_factories.h).
//
// CKxBaseTestParameter, its data object (made extensible: ExtensibleEntityBase): it keeps the id
// of its owner test, trims its name, follows the owner test's lock (it locks and releases the
// test through events 14 and 15 "ADD_TESTPARAM1", and answers the test's lock state), posts a
// new parameter with its table, owner, name and reference count first ("PostSimpleKeyEntity";
// 8203 for a name the test has already) and tells the test it has parameters once created
// (event 20 "Y"). It fetches with "GetSimpleKeyEntity", or "GetHistStepParams" for a stored version.
// The owner test is told through the project's subscriptions (owner_notification.h).
//
// Locks: the owner id is written and read under the entity lock; the owner test is told and asked
// with it held (the test takes its own lock, never a parameter's).
#pragma once

#include "framework/extensible_entity_base.h"
#include "framework/kx_base_field.h"
#include "testplan_rows_classes.h"

class CKxBaseTestParameter : public CKxBaseField {
 public:
  static constexpr LONG kTypeCode = 67;
  static constexpr WCHAR kTable[] = u"TEST_PARAMS";

  CKxBaseTestParameter();

  // ---- the generic slots the parameter replaces ----
  // Under the entity lock: the generic initialisation; the owner test id becomes `owner`'s number;
  // a new parameter gets TP_TEST_ID (the owner id) and TP_REF_COUNT "0" as changed values.
  HRESULT InitNewItem(const VARIANT& owner, const CRemApiLinkXPtr& link) override;
  // TP_NAME loses its leading and trailing blanks; then the generic setter.
  HRESULT PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                        const CRemApiLinkXPtr& link) override;
  // E_POINTER; `changed` false; the owner test told event 14 "ADD_TESTPARAM1" (it locks itself).
  HRESULT _LockObject(const CRemApiLinkXPtr& link, bool* changed) override;
  // The owner test told event 15 "ADD_TESTPARAM1" (it releases its lock when it has no changes).
  HRESULT _UnLockObject(const CRemApiLinkXPtr& link) override;
  // The owner test's IsLocked.
  HRESULT _get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) override;
  // TABLE_NAME and OWNER_ID; a new parameter then TP_NAME and TP_REF_COUNT (no longer marked
  // changed, with TP_TEST_ID); then the generic record.
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // "PostSimpleKeyEntity"; a server error 8203 becomes 8203 "A Parameter with this name already
  // exists.", another the entity's error, anything else 5000.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // The owner test told event 20 "Y" (it has parameters now).
  HRESULT AfterCreate(const CBstr& replyRecord, const CRemApiLinkXPtr& link) override;
  // The request with TABLE_NAME and OWNER_ID, sent with "GetHistStepParams" for a parameter that
  // stands for a stored version, else "GetSimpleKeyEntity".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

  LONG OwnerTestId();

 private:
  // The owner test told `event` with "ADD_TESTPARAM1"; its answer.
  HRESULT TellOwnerLock(LONG event, const CRemApiLinkXPtr& link);

  LONG ownerTestId_ = -1;
};

class CTestParameter : public KxImplements_TestParameter<CTestParameter> {
 public:
  // ---- ITestParameter ----
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT put_Name(BSTR newVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  HRESULT put_Description(BSTR newVal) override;
  // TP_DEFAULT_VALUE, logged as "get_Field" / "put_Field".
  HRESULT get_DefaultValue(VARIANT* pVal) override;
  HRESULT put_DefaultValue(VARIANT newVal) override;
  // The test of TP_TEST_ID (the link's entity of type 10).
  HRESULT get_OwnerTest(IDispatch** pVal) override;
  // True when TP_REF_COUNT is not 0.
  HRESULT get_IsUsed(VARIANT_BOOL* pVal) override;
  // ---- IObjectLockingSupport ----
  // The owner test locks itself; the parameter holds no lock of its own: always VARIANT_FALSE.
  HRESULT LockObject(VARIANT_BOOL* locked) override;
};
