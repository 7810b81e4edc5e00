// Doubles of what the factories of entity-related items reach before the assets are built: an
// item's data object (which records the pair its new-item initialisation gets) bound to its COM
// object, made by the creators registered for the asset types, as a user asset (IUserAsset, whose
// UAS_OWNER_TYPE a test sets) or as an object without that interface.
#pragma once

#include <string>
#include <vector>

#include "framework/kx_base_field.h"
#include "framework_seams_doubles.h"
#include "idlgen/not_implemented.h"
#include "instances_entities_doubles.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"

namespace eritest {

// An item's data object: records the pair InitNewItem gets (as texts) and whether AddItem made it.
class AssetDataDouble : public CKxBaseField {
 public:
  explicit AssetDataDouble(const CObjectTypeInfo* type) : CKxBaseField(type) {}

  HRESULT Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                     const VARIANT& id) override;
  HRESULT InitNewItem(const VARIANT& pair, const CRemApiLinkXPtr& link) override;
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }

  bool madeByAddItem = false;
  std::vector<VARTYPE> pairTypes;
  std::vector<std::u16string> pair;
};

// The UAS_OWNER_TYPE every user-asset double answers while a test runs.
extern std::u16string g_userAssetOwnerType;

// A user asset: IUserAsset with its ID and UAS_OWNER_TYPE, IBaseField and IDispatch.
class UserAssetDouble : public kxtest::FakeRoot, public KxNotImplemented<IUserAsset, IDispatchImpl<IUserAsset>> {
 public:
  BEGIN_COM_MAP(UserAssetDouble)
  COM_INTERFACE_ENTRY(IUserAsset)
  COM_INTERFACE_ENTRY(IBaseField)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  HRESULT get_ID(VARIANT* id) override { return data_->get_ID(id); }
  HRESULT get_Field(BSTR name, VARIANT* value) override;
  void FinalRelease() {
    if (data_) data_->BeginLastRelease();
  }
  void Bind(const CObjectTypeInfo* type);
  AssetDataDouble& Data() { return *data_; }

 private:
  std::unique_ptr<AssetDataDouble> data_;
};

// An entity of the asset types that is no user asset: IBaseField and IDispatch only.
class PlainAssetDouble : public kxtest::FakeRoot, public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>> {
 public:
  BEGIN_COM_MAP(PlainAssetDouble)
  COM_INTERFACE_ENTRY(IBaseField)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  HRESULT get_ID(VARIANT* id) override { return data_->get_ID(id); }
  void FinalRelease() {
    if (data_) data_->BeginLastRelease();
  }
  void Bind(const CObjectTypeInfo* type);
  AssetDataDouble& Data() { return *data_; }

 private:
  std::unique_ptr<AssetDataDouble> data_;
};

// Creators of the asset types' data objects, each bound to a new double.
HRESULT MakeUserAssetData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data);
HRESULT MakePlainAssetData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data);
// The data double of an item a factory handed out (null for another object).
AssetDataDouble* AssetData(IDispatch* item);

}  // namespace eritest
