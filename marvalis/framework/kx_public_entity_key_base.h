// CKxPublicEntityKeyBase: the dependent kind of the public keys of entities: a new key posts the
// resource type it is for as its key.
#pragma once

#include "framework/kx_base_dependent_field.h"

class CKxPublicEntityKeyBase : public CKxBaseDependentField {
 public:
  explicit CKxPublicEntityKeyBase(const CObjectTypeInfo* type) : CKxBaseDependentField(type) {}

  // PEK_RESOURCE_TYPE.
  HRESULT BuildKeyRecord(CKeyRecord& key) override {
    key.assign(1, CBstr(u"PEK_RESOURCE_TYPE"));
    return S_OK;
  }
};
