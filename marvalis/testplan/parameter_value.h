// CParameterValue (coclass ParameterValue): the value one owner (4 design step, 8 run, 9 run step,
// 10 test, 12 test instance) holds for one parameter of its test, on the entity level of the
// entity-related items (its row in idl/marvalis/testplan_rows.idl), made by the owner's parameter
// value factory (parameter_factories.h).
//
// CKxBaseParameterValue, its data object (table STEP_PARAMS joined with TEST_PARAMS): it keeps its
// owner (id, type, key 1 the test, key 3, and the owner key text as its extra key), lets only
// SP_PARAM_ACTUAL_VALUE be set (5001 else), posts its whole record itself ("PostSimpleKeyEntity":
// METHOD "CREATE" with SP_ORIGIN_TEST -1 when the owner has no row of its own yet, else METHOD
// "POST"), stores the new row's id after a creation and tells the owner (event 20) after a post.
// It is cached under "<generic key>|<extra key>".
//
// Locks: the owner members are written under the entity lock (InitNewItem) and read under it.
#pragma once

#include "framework/extensible_entity_base.h"
#include "framework/kx_base_field.h"
#include "kx/comutil.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/cbstr.h"
#include "testplan_rows_classes.h"

// The owner of a parameter value or of a factory of them.
struct ParameterValueOwner {
  LONG ownerId = -1;
  LONG ownerType = -1;
  LONG key1 = -1;
  LONG key3 = -1;
  // The owner key as text (the factory's parent key; the value's extra key).
  CBstr ownerKey;
};

class CKxBaseParameterValue : public CKxBaseField {
 public:
  static constexpr LONG kTypeCode = 68;
  static constexpr WCHAR kTable[] = u"STEP_PARAMS";

  explicit CKxBaseParameterValue(const CObjectTypeInfo* type);

  // The FIELDS of a reply record without a value row of its owner (no SP_ID, or one below 1) get
  // SP_OWNER_ID, SP_TEST_PARAM_ID (the record's id), an empty SP_PARAM_ACTUAL_VALUE (when absent),
  // SP_ENTITY (the owner's table) and SP_ID -1; others stay as they are.
  static CBstr WithValuePlaceholders(const CBstr& fields, LONG recordId, const ParameterValueOwner& owner);

  // ---- the generic slots the value replaces ----
  // Before the generic initialisation: the value's COM object takes the factory's link.
  void OnInitializing(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                      const VARIANT& id) override;
  // Under the entity lock: the generic initialisation, then the five VARIANTs {owner id, owner type,
  // key 1, key 3, extra key} the factory passes (anything else leaves the owner as it was).
  HRESULT InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) override;
  // SP_PARAM_ACTUAL_VALUE (any case) through the generic setter; any other field 5001 "An Illegal
  // put_field command was received (Only actual_value may be modified).".
  HRESULT put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // E_POINTER; `changed` false; event 14 "ADD_PARAMVALUE1" to the value's subscribers (a negative
  // answer is the failure, any other S_OK).
  HRESULT _LockObject(const CRemApiLinkXPtr& link, bool* changed) override;
  // Event 15 "ADD_PARAMVALUE1" to the value's subscribers.
  HRESULT _UnLockObject(const CRemApiLinkXPtr& link) override;
  // A virtual value false with S_FALSE; owner type 4 the lock of its test (TEST, key 1); 12 the lock
  // of its test instance (TESTCYCL, the owner id); any other false with S_FALSE.
  HRESULT _get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) override;
  // The whole post record: ID, TABLE_NAME, NEW_VALUES {SP_PARAM_ACTUAL_VALUE}, TP_TEST_ID, OWNER_ID,
  // SP_PARAM_ACTUAL_VALUE, then METHOD "CREATE" with the new row's items when the owner has no row
  // of its own (SP_ID below 1, or SP_ENTITY another table than the owner's), else METHOD "POST",
  // OLD_VALUES "*", SP_ENTITY and SP_OWNER_ID.
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // "PostSimpleKeyEntity"; a server error the entity's error, anything else 5000.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // A created row's id stored (SP_ID, SP_ENTITY, SP_OWNER_ID as server values), or the value's
  // fields read again when they may differ from the server's; then the owner told event 20, the
  // generic after-post and the unlock.
  HRESULT _AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // The request with TABLE_NAME "TEST_PARAMS", SP_ENTITY, SP_OWNER_ID, OWNER_ID, KEY1, KEY2, KEY3,
  // sent with "GetHistStepParams" for a value read at a stored version, else "GetSimpleKeyEntity".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;
  // The record's FIELDS (with the placeholders of a value without a row) cached under the key of
  // the record's ID, "|" and the extra key.
  HRESULT ApplyRefreshReply(const CBstr& record, const CBstr& table) override;
  // A given hint; else the generic key, "|" and the extra key text.
  CBstr GetObjectKey(const CBstr& hint = CBstr()) override;

  ParameterValueOwner Owner();
  // The table of the owner's type (SP_ENTITY of its own rows).
  CBstr OwnerTable();

 private:
  ParameterValueOwner owner_;
};

class CParameterValue : public KxImplements_ParameterValue<CParameterValue> {
 public:
  // ---- IParameterValue ----
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Description(BSTR* pVal) override;
  // TP_DEFAULT_VALUE, logged as "get_Field".
  HRESULT get_DefaultValue(VARIANT* pVal) override;
  // SP_PARAM_ACTUAL_VALUE, logged as "get_Field" / "put_Field".
  HRESULT get_ActualValue(VARIANT* pVal) override;
  HRESULT put_ActualValue(VARIANT newVal) override;
  // The entity of the owner type with the id SP_OWNER_ID.
  HRESULT get_OwnerEntity(IDispatch** pVal) override;
  // True when TP_REF_COUNT is not 0.
  HRESULT get_IsUsed(VARIANT_BOOL* pVal) override;
};
