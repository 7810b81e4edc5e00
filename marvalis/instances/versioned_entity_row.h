// The versioned entity rows of fixed kinds (process models, resources) answer IVersionedEntity
// themselves: whether one can only be viewed comes from its project; its version number, version
// control and version data wait for the version-control check of its project.
#pragma once

#include "framework/versioned_entity_support.h"
#include "kx/windows.h"

class CKxBaseField;

// Skeleton: the row's generated skeleton, which registers the IVersionedEntity part.
template <class Skeleton>
class KxVersionedEntityRow : public Skeleton {
 public:
  HRESULT get_VersionNumber(LONG* number) override {
    if (number) *number = 0;
    return this->KxImpl().NotAvailable(u"VersionNumber");
  }
  HRESULT get_IsViewOnly(VARIANT_BOOL* viewOnly) override {
    if (!viewOnly) return E_POINTER;
    CKxBaseField* data = this->Data();
    if (!data) return this->KxImpl().NotBound();
    return CVersionedEntitySupport::get_IsViewOnly(viewOnly, *data);
  }
  HRESULT get_VC(IDispatch** vc) override {
    if (vc) *vc = nullptr;
    return this->KxImpl().NotAvailable(u"VC");
  }
  HRESULT get_VersionData(IDispatch** data) override {
    if (data) *data = nullptr;
    return this->KxImpl().NotAvailable(u"VersionData");
  }
};
