// The versioned entity rows of fixed kinds (process models, resources) answer IVersionedEntity
// themselves, through CVersionedEntitySupport with the prefix of their version-control columns
// (VersionPrefix: "BPMM", "RSC"): whether one can only be viewed, its version control and version
// data, and its version number through the version data.
#pragma once

#include "framework/versioned_entity_support.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CKxBaseField;

// Skeleton: the row's generated skeleton, which registers the IVersionedEntity part.
template <class Skeleton>
class KxVersionedEntityRow : public Skeleton {
 public:
  HRESULT get_VersionNumber(LONG* number) override {
    if (!number) return E_POINTER;
    *number = 0;
    if (!this->Data()) return this->KxImpl().NotBound();
    return CVersionedEntitySupport::get_VersionNumber(this->data_, CBstr(VersionPrefix()), number, this->Link());
  }
  HRESULT get_IsViewOnly(VARIANT_BOOL* viewOnly) override {
    if (!viewOnly) return E_POINTER;
    CKxBaseField* data = this->Data();
    if (!data) return this->KxImpl().NotBound();
    return CVersionedEntitySupport::get_IsViewOnly(viewOnly, *data);
  }
  HRESULT get_VC(IDispatch** vc) override {
    if (!vc) return E_POINTER;
    *vc = nullptr;
    if (!this->Data()) return this->KxImpl().NotBound();
    return CVersionedEntitySupport::get_VC(this->data_, CBstr(VersionPrefix()), vc, this->Link());
  }
  HRESULT get_VersionData(IDispatch** data) override {
    if (!data) return E_POINTER;
    *data = nullptr;
    if (!this->Data()) return this->KxImpl().NotBound();
    return CVersionedEntitySupport::get_VersionData(this->data_, CBstr(VersionPrefix()), data, this->Link());
  }

 protected:
  // The prefix of the row's version-control columns.
  virtual const WCHAR* VersionPrefix() const = 0;
};
