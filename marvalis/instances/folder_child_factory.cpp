/*
 * Makes a factory of a given class and binds it to a folder as its owner: create, find the binding
 * interface, initialise with the folder's key and virtual flag, then answer IDispatch.
 */
#include "instances/folder_child_factory.h"

namespace Global {

HRESULT CreateFolderChildFactoryOfClass(KxFactoryClass factoryClass, LONG ownerType, CKxBaseField& folder,
                                        const CRemApiLinkXPtr& link, IDispatch** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  // This pointer holds the new factory until the last line, so each failing return releases it and
  // leaves the result null; success hands out a separate reference.
  CComPtr<IDispatch> made;
  HRESULT hr = CreateFactoryOfClass(factoryClass, nullptr, &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  CComPtr<IKxFactoryLinkBinding> binding;
  hr = made->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding));
  if (FAILED(hr)) return hr;
  // The factory's data part (CBaseFactory answers the binding interface).
  CBaseFactory& factory = static_cast<CBaseFactory&>(*binding);
  const CBstr key = folder.GetObjectKey(CBstr());
  const _variant_t ownerKey(key.GetString() ? key.GetString() : u"");
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  folder.get_Virtual(&isVirtual);
  hr = factory.InitializeFactory(ownerType, ownerKey, isVirtual != VARIANT_FALSE, link);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(result));
}

}  // namespace Global
