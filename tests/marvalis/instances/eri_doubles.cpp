/*
 * Stands in for the COM items and data objects that the factories under test make. A creator makes
 * a COM double, whose Bind builds the data object and names the COM object as its controlling
 * unknown, then hands out the data part. A test later goes from the item back to that data part
 * through AssetData and reads what initialisation recorded there.
 */
#include "eri_doubles.h"

#include "kx/com/comptr.h"
#include "kx/safearray.h"
#include "runtime/strings/cbstr.h"

namespace eritest {

std::u16string g_userAssetOwnerType;

HRESULT AssetDataDouble::Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                                    const VARIANT& id) {
  // Recorded before the base call, so the flag is set even when that call fails.
  madeByAddItem = isNew;
  return CKxBaseField::Initialize(link, isVirtual, isNew, virtualFather, id);
}

// Replaces the previous record even when the argument is then refused. The two lists run in
// parallel: a pair of VT_I4 5 and the text TEST gives pairTypes {VT_I4, VT_BSTR} and pair {"5",
// "TEST"}.
HRESULT AssetDataDouble::InitNewItem(const VARIANT& given, const CRemApiLinkXPtr&) {
  pair.clear();
  pairTypes.clear();
  if (given.vt != (VT_ARRAY | VT_VARIANT) || !given.parray) return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(given.parray, 1, &lower);
  SafeArrayGetUBound(given.parray, 1, &upper);
  for (LONG index = lower; index <= upper; ++index) {
    _variant_t element;
    if (FAILED(SafeArrayGetElement(given.parray, &index, element.GetAddress()))) return E_FAIL;
    pairTypes.push_back(element.vt);
    pair.push_back(CBstr(static_cast<const VARIANT&>(element)).GetString());
  }
  return S_OK;
}

HRESULT UserAssetDouble::get_Field(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  // Emptied before the name is checked, so a refused name leaves VT_EMPTY. On success the caller
  // owns the allocated string.
  VariantInit(value);
  if (CBstr(name ? name : u"").Compare(u"UAS_OWNER_TYPE") != 0) return E_INVALIDARG;
  value->vt = VT_BSTR;
  value->bstrVal = SysAllocString(g_userAssetOwnerType.c_str());
  return S_OK;
}

void UserAssetDouble::Bind(const CObjectTypeInfo* type) {
  data_ = std::make_unique<AssetDataDouble>(type);
  data_->SetControllingUnknown(GetUnknown());
}

void PlainAssetDouble::Bind(const CObjectTypeInfo* type) {
  data_ = std::make_unique<AssetDataDouble>(type);
  data_->SetControllingUnknown(GetUnknown());
}

HRESULT MakeUserAssetData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  CComPtr<UserAssetDouble> made = kxtest::MakeFake<UserAssetDouble>([type](UserAssetDouble& m) { m.Bind(type); });
  // The data object is a member of the COM double, and the local reference to that double ends at
  // the return.
  data = MakeComRefPtr<CKxBaseField>(static_cast<CKxBaseField*>(&made->Data()));
  return S_OK;
}

HRESULT MakePlainAssetData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  CComPtr<PlainAssetDouble> made = kxtest::MakeFake<PlainAssetDouble>([type](PlainAssetDouble& m) { m.Bind(type); });
  data = MakeComRefPtr<CKxBaseField>(static_cast<CKxBaseField*>(&made->Data()));
  return S_OK;
}

// The result is borrowed from the item, which must outlive it.
AssetDataDouble* AssetData(IDispatch* item) {
  if (auto* user = dynamic_cast<CComObject<UserAssetDouble>*>(item)) return &user->Data();
  if (auto* plain = dynamic_cast<CComObject<PlainAssetDouble>*>(item)) return &plain->Data();
  return nullptr;
}

}  // namespace eritest
