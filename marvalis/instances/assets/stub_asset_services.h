// KxStubAssetServices<D, IEntity, Base>: the asset service interfaces of the child and tree stub
// COM classes (ISupportAssetsService, ISupportAssetRepositoryItemsService,
// ISupportAssetRelationsService). Each member opens a log record named after itself (the COM
// object as the logged object, the class's ProgID as the source of errors, the service's interface
// id), calls the data object's operation (CStubAssetParts) with its arguments, the owner (the
// object's main dual interface IEntity, passed as IBaseField) and the object's server link, closes
// the record and returns the operation's result unchanged.
//
// D, the COM class, gives `CKxBaseField* Data()` (its data object, which derives from
// CStubAssetParts) and `const CRemApiLinkXPtr& Link()`, as every class on an entity level does.
// Base derives from the three interfaces: the class skeleton of a coclass that lists them as
// `[part]` lines, or KxBases<level, ISupportAssetsService, ...> for a class written by hand. A data
// object that is not bound yet, or has no asset parts, answers E_UNEXPECTED with a clear text.
//
//   class KxTreeFieldStub
//       : public KxStubAssetServices<KxTreeFieldStub, ITreeFieldStub, KxImplements_TreeFieldStub<KxTreeFieldStub>> {};
#pragma once

#include <type_traits>

#include "framework/kx_base_field.h"
#include "framework_seams.h"
#include "instances/assets/stub_asset_parts.h"
#include "instances_assets.h"
#include "runtime/com/method_boundary.h"

template <class D, class IEntity, class Base>
class KxStubAssetServices : public Base {
  static_assert(std::is_base_of_v<ISupportAssetsService, Base> &&
                    std::is_base_of_v<ISupportAssetRepositoryItemsService, Base> &&
                    std::is_base_of_v<ISupportAssetRelationsService, Base>,
                "KxStubAssetServices: Base must derive from the three asset service interfaces");
  static_assert(std::is_base_of_v<IBaseField, IEntity>, "KxStubAssetServices: IEntity is an entity interface");

 public:
  using Base::Base;

  // ---- ISupportAssetsService ----
  HRESULT GetUserAssetFactory(IDispatch** factory) override {
    return Run("GetUserAssetFactory", IID_ISupportAssetsService,
               [&](CStubAssetParts& parts, IBaseField* owner, const CRemApiLinkXPtr& link) {
                 return parts.GetUserAssetFactory(factory, owner, link);
               });
  }

  // ---- ISupportAssetRepositoryItemsService ----
  HRESULT GetAssetRepositoryItemFactory(IDispatch** factory) override {
    return Run("GetAssetRepositoryItemFactory", IID_ISupportAssetRepositoryItemsService,
               [&](CStubAssetParts& parts, IBaseField* owner, const CRemApiLinkXPtr& link) {
                 return parts.GetAssetRepositoryItemFactory(factory, owner, link);
               });
  }

  // ---- ISupportAssetRelationsService ----
  HRESULT GetAssetRelationFactory(IDispatch** factory) override {
    return Run("GetAssetRelationFactory", IID_ISupportAssetRelationsService,
               [&](CStubAssetParts& parts, IBaseField* owner, const CRemApiLinkXPtr& link) {
                 return parts.GetAssetRelationFactory(factory, owner, link);
               });
  }
  HRESULT Download(BSTR condition, LONG filterMask, BSTR* downloadInfo) override {
    return Run("Download", IID_ISupportAssetRelationsService,
               [&](CStubAssetParts& parts, IBaseField* owner, const CRemApiLinkXPtr& link) {
                 return parts.Download(condition, filterMask, downloadInfo, owner, link);
               });
  }
  HRESULT GetUsing(IList** list) override {
    return Run("GetUsing", IID_ISupportAssetRelationsService,
               [&](CStubAssetParts& parts, IBaseField* owner, const CRemApiLinkXPtr& link) {
                 return parts.GetUsing(list, owner, link);
               });
  }
  HRESULT GetUsedBy(IList** list) override {
    return Run("GetUsedBy", IID_ISupportAssetRelationsService,
               [&](CStubAssetParts& parts, IBaseField* owner, const CRemApiLinkXPtr& link) {
                 return parts.GetUsedBy(list, owner, link);
               });
  }
  HRESULT ContainsBrokenRelation(VARIANT_BOOL* broken) override {
    return Run("ContainsBrokenRelation", IID_ISupportAssetRelationsService,
               [&](CStubAssetParts& parts, IBaseField* owner, const CRemApiLinkXPtr& link) {
                 return parts.ContainsBrokenRelation(broken, owner, link);
               });
  }

 private:
  static constexpr const char16_t* Source() {
    if constexpr (requires { D::KxDescription::kProgId; }) {
      return D::KxDescription::kProgId;
    } else {
      return nullptr;
    }
  }

  template <class F>
  HRESULT Run(const char* log, REFIID iid, F&& operation) {
    D& self = static_cast<D&>(*this);
    return KxPartMethod(KxMethodSite{&self, Source(), iid}, log, [&]() -> HRESULT {
      CStubAssetParts* parts = dynamic_cast<CStubAssetParts*>(self.Data());
      if (!parts) return KxMethodError(E_UNEXPECTED, u"The entity has no asset data bound to it.");
      IEntity* entity = static_cast<IEntity*>(&self);
      return operation(*parts, static_cast<IBaseField*>(entity), self.Link());
    });
  }
};
