// CKxBaseDependentField: the owned kind whose owner's kind is known only at run time (a key or a
// criterion of any entity). The entity keeps its owner's table and type code; a new entity posts
// the owner's id and, when the class names an owner-type field, the owner's table. Types whose
// descriptor carries the owner check let a user change such an entity only when one of the user's
// groups may modify the owner's table.
#pragma once

#include "framework/kx_base_owned_field.h"

class CKxBaseDependentField : public CKxBaseOwnedField {
 public:
  explicit CKxBaseDependentField(const CObjectTypeInfo* type) : CKxBaseOwnedField(type) {}

  // The base initialisation; then the owner's table (the one its object told, else
  // OwnerTableName) and its type code are kept, and a new entity's owner-type field (when the class
  // names one) and owner-id field take the owner's table and id. These are the system's own
  // settings, not a user's change: they pass the core setter, not the owner-permission gate.
  HRESULT InitNewItem(const VARIANT& ownerId, const CRemApiLinkXPtr& link) override;
  // Refused with 6100 "You do not have the required permissions to execute this action." unless
  // IsFieldEditable.
  HRESULT put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // The owned pair, then (owner-type field, "OWNER_TYPE") when the class names an owner-type field.
  HRESULT BuildOwnerKeyRecord(COwnerKeyRecord& ownerKey) override;
  // No fixed owner table.
  CBstr OwnerTableName() override { return CBstr(); }
  // The factory of the kept owner table (Global::GetFactoryByTypeName).
  HRESULT GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) override;

  // The field that holds the owner's table; none by default.
  virtual CBstr OwnerTypeFieldName() { return CBstr(); }
  // True unless the type carries the owner check; then true only when a group of the session's
  // user holds the modify right on the owner's table. Anything that cannot be answered (no
  // project, no permissions, no owner table known) answers false.
  virtual bool IsFieldEditable(const CRemApiLinkXPtr& link);

  // The owner object's own table, taken instead of OwnerTableName by the next InitNewItem.
  void SetOwnerTableFromObject(const CBstr& table);
  // The kept owner table and its type code (-1 while unknown).
  CBstr OwnerTable();
  LONG OwnerTypeCode();

 private:
  CBstr ownerTable_;
  LONG ownerTypeCode_ = -1;
  bool ownerTableFromObject_ = false;
  CBstr objectOwnerTable_;
};
