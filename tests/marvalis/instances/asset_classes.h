// The asset-service tests' stand-ins for the stub classes: a data class with the stubs' asset
// parts over the entity data object, and a child and a tree entity class made from their
// skeletons (idl/test/instances_asset_classes.idl) with the asset services' COM side on top, as
// KxChildFieldStub and KxTreeFieldStub compose them.
#pragma once

#include <memory>

#include "framework/kx_base_field.h"
#include "instances/assets/stub_asset_parts.h"
#include "instances/assets/stub_asset_services.h"
#include "instances_asset_classes_classes.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/small_records/object_type_info.h"

namespace assettest {

// The entity type of the tests: table MYTREE.
inline const CObjectTypeInfo& TreeType() {
  static const CObjectTypeInfo type(5205, u"MYTREE", u"", 30, 3, GUID_NULL, u"MT_ID", u"", 2, u"", false);
  return type;
}

// A data object with the stubs' asset parts.
class AssetStubData final : public CKxBaseField, public CStubAssetParts {
 public:
  AssetStubData() : CKxBaseField(&TreeType()) {}
  // The tests post nothing.
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }

  // Gives the entity the extensible id of `number` in the domain DEFAULT and project Demo.
  void SetNumber(LONG number) {
    auto id = std::make_unique<CExtensibleID>(u"DEFAULT", u"Demo", number, u"MYTREE");
    const CBstr key = id->ToString();
    Ids().SetParsedId(number, std::move(id), key);
  }

 protected:
  CKxBaseField& AssetEntity() override { return *this; }
};

class CAssetChild
    : public KxStubAssetServices<CAssetChild, IBaseFieldExMail, KxImplements_AssetTestChild<CAssetChild>> {};
class CAssetTree : public KxStubAssetServices<CAssetTree, IBaseFieldExMail, KxImplements_AssetTestTree<CAssetTree>> {};

}  // namespace assettest
