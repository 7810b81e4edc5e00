// CKxBaseSimpleKeyField: the entity kind whose entities the server keeps under a numeric key and
// posts through one server function, "PostSimpleKeyEntity". A new entity's post record names its
// table and carries the entity class's key fields and owner key fields as request items (a stored
// entity sends none: its id identifies it). The owned, child, tree and dependent kinds build on it.
//
// Threads and errors as CKxBaseField: the post record is built under the entity's lock; server
// failures become the entity's errors.
#pragma once

#include <utility>
#include <vector>

#include "framework/kx_base_field.h"

// The key fields of a new entity's post record, by field name.
using CKeyRecord = std::vector<CBstr>;
// The owner key of a new entity's post record: (entity field name, request item name) pairs.
using COwnerKeyRecord = std::vector<std::pair<CBstr, CBstr>>;

class CKxBaseSimpleKeyField : public CKxBaseField {
 public:
  explicit CKxBaseSimpleKeyField(const CObjectTypeInfo* type) : CKxBaseField(type) {}

  // Adds TABLE_NAME and, for a new entity, the key and owner key items (those fields are then
  // no longer counted as changed, so they are not sent twice), then the base record.
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // Sends the record with "PostSimpleKeyEntity"; the reply text goes to reply.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;

  // The field names a new entity posts as its key; the base has none.
  virtual HRESULT BuildKeyRecord(CKeyRecord& key);
  // The owner fields a new entity posts, with their request item names; the base has none.
  virtual HRESULT BuildOwnerKeyRecord(COwnerKeyRecord& ownerKey);
};
