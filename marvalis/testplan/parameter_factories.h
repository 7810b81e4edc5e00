// The factories of test parameters and parameter values, on the root factory level (their rows in
// idl/marvalis/testplan_rows.idl), each bound to one owner.
//
// CTestParameterFactory (coclass TestParameterFactory, table TEST_PARAMS): the parameters of one
// test, bound by the test's TestParameterFactory (owner type 10, the test's key). It lists them
// ("GetSimpleKeyEntity", or "GetHistStepParams" for a versioned test), makes new ones for its test
// and deletes them ("DeleteSimpleKeyEntity"), after which the test is told whether it still has
// parameters (event 20 with the reply's HAS_TEST_PARAMS). RemoveFlowItemAndAutoDeleteFromTestLevel
// asks the server to remove the parameter's uses too (AUTO_DELETION_FOR_TEST_PARAMS) and hands out
// what the server reports (AUTO_DELETION_RESULTS); RemoveItem asks for no such removal.
//
// CParameterValueFactory (coclass ParameterValueFactory, table STEP_PARAMS): the values one owner
// (4 design step, 8 run, 9 run step, 10 test, 12 test instance) holds for the parameters of its
// test (key 1), bound by the owner (InitForOwner). Its lists join the test's parameters with the
// owner's value rows (a parameter without one shows SP_ID -1); RemoveItem deletes only a value
// row; TestInstancesParametersSummary answers a test instance factory's summary as the server gives it.
//
// Locks: the owner members are written and read under the factory's lock; entities are called and
// the owner told after it was left (an entity's lock may be held when a factory's is taken, never
// the reverse).
#pragma once

#include "testplan/parameter_value.h"
#include "testplan/test_parameter.h"

class CTestParameterFactory : public KxImplements_TestParameterFactory<CTestParameterFactory> {
 public:
  // ---- ITestParameterFactory2 ----
  // Sets the auto-deletion flag and empties the results, runs the generic removal and on success
  // hands out the results ("" when the server reported none).
  HRESULT RemoveFlowItemAndAutoDeleteFromTestLevel(VARIANT ItemKey, BSTR* pVal) override;

  // ---- the factory services ----
  // The owner test id: the key's number (VT_I4) or the id of its extensible-id text; then the
  // generic binding.
  HRESULT InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                            const CRemApiLinkXPtr& link) override;
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override;
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override;
  // The new parameter's InitNewItem with the owner test id (VT_I4).
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override;
  // The generic sets plus TP_VC_VERSION_NUMBER.
  HRESULT FillKxFields() override;
  // The filter request with TABLE_NAME and OWNER_ID (BASELINE_ID of a baselined owner;
  // VERSION_NUMBER and "GetHistStepParams" for a versioned one, else "GetSimpleKeyEntity").
  HRESULT FetchList(CFactoryFetchContext& context) override;
  // {TABLE_NAME, IDS, OWNER_ID, AUTO_DELETION_FOR_TEST_PARAMS when flagged} with
  // "DeleteSimpleKeyEntity"; AUTO_DELETION_RESULTS kept; the test told event 20 with the reply's
  // HAS_TEST_PARAMS.
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;
  // IBaseFactory.RemoveItem: clears the auto-deletion flag, then the generic removal.
  HRESULT RemoveItem(const VARIANT& ids, bool checkPermissions) override;

  LONG OwnerTestId();

 private:
  LONG ownerTestId_ = -1;
  bool autoDeletion_ = false;
  CBstr autoDeletionResults_;
};

class CParameterValueFactory : public KxImplements_ParameterValueFactory<CParameterValueFactory> {
 public:
  // The parameter values' table is the one the module's start-up gives PV_DATA_TYPE.
  CParameterValueFactory();

  // Binds the factory to its owner: key 1 (the test), the owner key (a VT_I4 id or a text read as
  // a number), key 3 and the owner type; then the generic binding with the owner type and key.
  HRESULT InitForOwner(bool ownerVirtual, LONG key1, const VARIANT& ownerKey, LONG key3, LONG ownerType,
                       const CRemApiLinkXPtr& link);

  // ---- IBaseFactory.RemoveItem ----
  // The value row of an object (it must answer IBaseField: else 5002 "Invalid object has been
  // passed.") or of an id given to Item; the permission to delete STEP_PARAMS rows; a value without
  // a row (SP_ID below 1) S_OK with nothing sent; else "DeleteSimpleKeyEntity" {TABLE_NAME, IDS
  // "<SP_ID>,", SP_ENTITY, SP_OWNER_ID, KEY1}, the deleted value dropped from the data cache and
  // the owner told event 20.
  HRESULT RemoveItem(const VARIANT& ids, bool checkPermissions) override;
  // ---- IParameterValueFactory ----
  // A test instance factory only (else E_NOTIMPL): {TABLE_NAME "TEST_PARAMS", IDS} with
  // "GetTestInstancesParametersSummary", the reply handed out unchanged.
  HRESULT TestInstancesParametersSummary(BSTR ids, BSTR* pVal) override;

  // ---- the factory services ----
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override;
  // A value's key is owner-bound, as the value keys itself: for a VT_I4 id the generic key, "|" and
  // the owner key text, so a value of a fetched list and the same value read alone share their
  // cached object and fields.
  HRESULT IdToKey(const VARIANT& id, CBstr& key) override;
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override;
  // The five VARIANTs {owner id, owner type, key 1, key 3, the owner key text}.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override;
  // The generic set-up, then TEST_PARAMS' system fields as the first set with SP_ID, SP_ENTITY,
  // SP_PARAM_ACTUAL_VALUE, SP_TEST_PARAM_ID and SP_OWNER_ID.
  HRESULT FillKxFields() override;
  // The owner's values joined with the test's parameters ("GetSimpleKeyEntity", or
  // "GetHistStepParams" for a versioned owner); a record without a value row gets the placeholders
  // of CKxBaseParameterValue::AddValuePlaceholders.
  HRESULT FetchList(CFactoryFetchContext& context) override;

  // The owner members (under the factory's lock).
  ParameterValueOwner Owner();

 private:
  ParameterValueOwner owner_;
};
