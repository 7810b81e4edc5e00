// CKxBaseOwnedField: the simple-key kind whose entities belong to an owner entity (a folder's
// pages, a folder's sub-folders). The entity class names its owner-id field, its owner's table and
// how to get its owner's factory; a new entity takes its owner's id from its factory and posts it
// as OWNER_ID.
//
// Threads: as CKxBaseField; GetParentObject calls the owner factory without the entity's lock.
#pragma once

#include "framework/kx_base_simple_key_field.h"

struct IBaseFactory;

class CKxBaseOwnedField : public CKxBaseSimpleKeyField {
 public:
  explicit CKxBaseOwnedField(const CObjectTypeInfo* type) : CKxBaseSimpleKeyField(type) {}

  // The base initialisation; then a new entity's owner-id field gets the owner id its factory
  // handed over (a number, or an extensible id text; nothing when it handed none over). An id that
  // is neither gives E_INVALIDARG.
  HRESULT InitNewItem(const VARIANT& ownerId, const CRemApiLinkXPtr& link) override;
  // (owner-id field, "OWNER_ID").
  HRESULT BuildOwnerKeyRecord(COwnerKeyRecord& ownerKey) override;

  // The field that holds the owner's id.
  virtual CBstr OwnerIdFieldName() = 0;
  // The owner's table; empty when the owner's kind is known only at run time.
  virtual CBstr OwnerTableName() = 0;
  // An owner id not above this one means "no owner".
  virtual LONG RootOwnerId() { return 0; }
  // The owner's factory, one reference for the caller.
  virtual HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) = 0;

  // The owner entity, one reference for the caller; S_FALSE with null when the entity has no
  // owner (its owner id is not above RootOwnerId). The owner factory is asked for the owner id as
  // an extensible id of the owner's table when OwnerTableName names one, else as the plain number.
  HRESULT GetParentObject(IDispatch** parent, const CRemApiLinkXPtr& link);

 protected:
  // Reads the owner's value of the first field of the factory's field list that is not the
  // owner-id field; a failure is the answer.
  HRESULT ReadOwnerField(IBaseFactory* factory, IDispatch* owner);
  // The owner id an InitNewItem argument carries; false when it carries none. Raises _com_error
  // E_INVALIDARG for a value that is no id.
  static bool OwnerIdOf(const VARIANT& given, LONG& ownerId);
};
