// The entity classes of the extension-defined kinds (idl/marvalis/instances_rows_stub_entities.idl):
// the generic extensible entity and the five named kinds on the extensible entity level, which the
// factory that makes one binds and whose extension objects it loads; the simple-key, dependent,
// child and tree stubs on their levels; the child and tree stubs answer the asset services too.
#pragma once

#include <utility>

#include "framework/com_object_parts.h"
#include "framework/versioned_entity_support.h"
#include "instances/assets/stub_asset_services.h"
#include "instances/stubs/stub_data_classes.h"
#include "instances_rows_stub_entities_classes.h"
#include "runtime/com/method_boundary.h"

class CExtensibleEntityStub : public KxImplements_ExtensibleEntityStub<CExtensibleEntityStub> {};
class CApplicationEntity : public KxImplements_ApplicationEntity<CApplicationEntity> {};
class CChangeEntity : public KxImplements_ChangeEntity<CChangeEntity> {};
class CApplicationConfiguration : public KxImplements_ApplicationConfiguration<CApplicationConfiguration> {};
class CBlueprintEntity : public KxImplements_BlueprintEntity<CBlueprintEntity> {};
class CApplicationImpact : public KxImplements_ApplicationImpact<CApplicationImpact> {};

// The key-field stubs over their skeleton: BindData runs the entity part's checks and binding
// (E_POINTER for a by-reference argument holding a null pointer, and nothing attached), then
// AttachContext. The skeleton holds the extension objects and offers them the ids its level leaves
// unanswered; they are reached late-bound through the entity too. IVersionedEntity:
// VersionNumber, VC and VersionData ask the version-control check first and return its failure
// before anything is logged, then run the shared body with the prefix it gave.
template <class D, class Skeleton>
class KxKeyFieldStubEntity : public Skeleton {
 public:
  KxKeyFieldStubEntity() { this->SetLateEntries(&this->LateEntries()); }

  HRESULT BindData(VARIANT* link, VARIANT* data) override {
    const HRESULT hr = this->KxImpl().BindData(link, data);
    if (FAILED(hr)) return hr;
    return static_cast<D*>(this)->AttachContext(this->Link(), this->data_);
  }
  // Loads the entity-form extensions of the data object's kind under the entity and starts them
  // with the link and the data object; S_OK whatever that gave.
  HRESULT AttachContext(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data) {
    if (data.IsNull()) return E_POINTER;
    this->LoadExtensions(data->Type().entityType_, link);
    static_cast<void>(this->InitializeExtensions(link, data));
    return S_OK;
  }
  IUnknown* GetOwnerUnknown() override { return this->GetUnknown(); }

  // ---- IVersionedEntity ----
  HRESULT get_VersionNumber(LONG* number) override {
    return Versioned("get_VersionNumber", [&](CKxBaseField&, const CBstr& prefix) {
      return CVersionedEntitySupport::get_VersionNumber(this->data_, prefix, number, this->Link());
    });
  }
  HRESULT get_VC(IDispatch** vc) override {
    return Versioned("get_VC", [&](CKxBaseField&, const CBstr& prefix) {
      return CVersionedEntitySupport::get_VC(this->data_, prefix, vc, this->Link());
    });
  }
  HRESULT get_VersionData(IDispatch** versionData) override {
    return Versioned("get_VersionData", [&](CKxBaseField&, const CBstr& prefix) {
      return CVersionedEntitySupport::get_VersionData(this->data_, prefix, versionData, this->Link());
    });
  }
  HRESULT get_IsViewOnly(VARIANT_BOOL* viewOnly) override {
    return KxPartMethod(VersionedSite(), "get_IsViewOnly", [&]() -> HRESULT {
      if (!viewOnly) return E_POINTER;
      CKxBaseField* data = this->Data();
      if (!data) return this->KxImpl().NotBound();
      return CVersionedEntitySupport::get_IsViewOnly(viewOnly, *data);
    });
  }

 private:
  // The versioned members' errors name the class's ProgID and IVersionedEntity.
  KxMethodSite VersionedSite() {
    return {static_cast<D*>(this), D::KxDescription::kProgId, KxIidOf<IVersionedEntity>()};
  }
  template <class F>
  HRESULT Versioned(const char* log, F&& body) {
    CBstr prefix;
    const HRESULT check = CVersionedEntitySupport::CheckVersionControl(this->Data(), prefix);
    if (FAILED(check)) return check;
    return KxPartMethod(VersionedSite(), log, [&]() -> HRESULT {
      CKxBaseField* data = this->Data();
      if (!data) return this->KxImpl().NotBound();
      return body(*data, prefix);
    });
  }
};

class KxSimpleKeyFieldStub
    : public KxKeyFieldStubEntity<KxSimpleKeyFieldStub, KxImplements_SimpleKeyFieldStub<KxSimpleKeyFieldStub>> {};
class KxDependentFieldStub
    : public KxKeyFieldStubEntity<KxDependentFieldStub, KxImplements_DependentFieldStub<KxDependentFieldStub>> {};
class KxChildFieldStub
    : public KxStubAssetServices<KxChildFieldStub, IChildFieldStub,
                                 KxKeyFieldStubEntity<KxChildFieldStub, KxImplements_ChildFieldStub<KxChildFieldStub>>> {};
class KxTreeFieldStub
    : public KxStubAssetServices<KxTreeFieldStub, ITreeFieldStub,
                                 KxKeyFieldStubEntity<KxTreeFieldStub, KxImplements_TreeFieldStub<KxTreeFieldStub>>> {};
