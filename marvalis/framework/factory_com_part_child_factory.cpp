// CreateChildFactory: a new factory of the factory's own class bound to a parent entity, and the
// parent-key field that an extensible factory's extension names.
#include "framework/base_factory.h"
#include "framework/com_object_parts.h"
#include "framework/factory_com_part.h"
#include "framework_entities.h"
#include "framework_extensions.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/errors/gen_exception.h"

HRESULT CFactoryComPart::CreateChildFactory(IUnknown* parent, IDispatch** child) {
  if (!child) return E_POINTER;
  *child = nullptr;
  CComPtr<_IBaseFieldInternal2> entity;
  if (!parent ||
      FAILED(parent->QueryInterface(KxIidOf<_IBaseFieldInternal2>(), reinterpret_cast<void**>(&entity))) || !entity)
    return E_NOTIMPL;
  CComBSTR key;
  HRESULT hr = entity->get_KeyString(&key);
  if (FAILED(hr)) return hr;
  LONG ownerType = 0;
  hr = entity->get_ObjectType(&ownerType);
  if (FAILED(hr)) return hr;
  if (!makeFactory_) return E_NOTIMPL;

  CComPtr<IUnknown> made;
  CBaseFactory* data = nullptr;
  hr = makeFactory_(factory_, made, data);
  if (FAILED(hr)) return hr;
  if (!made || !data) return E_UNEXPECTED;
  // The key as a VT_BSTR holding a copy of the key text; a null key stays null.
  VARIANT ownerKey;
  ownerKey.vt = VT_BSTR;
  ownerKey.bstrVal = nullptr;
  const BSTR keyText = key;
  if (keyText) {
    ownerKey.bstrVal = SysAllocStringLen(keyText, SysStringLen(keyText));
    if (!ownerKey.bstrVal) _com_issue_error(E_OUTOFMEMORY);
  }
  hr = data->InitializeChildFactory(factory_.TypeDescriptor(), ownerType, ownerKey, factory_.OwnerVirtual(),
                                    factory_.Link());
  VariantClear(&ownerKey);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(child));
}

namespace Global {

CBstr AskExtensionOwnerIdField(CExtensionsAggregator& extensions) {
  CComPtr<IFactoryExtensionOwnerField> extension;
  if (extensions.KxBlindQuery(KxIidOf<IFactoryExtensionOwnerField>(), reinterpret_cast<void**>(&extension)) != S_OK ||
      !extension)
    throw CGenException(KxOLE_GENERROR, u"Get owner id field name not supported in factory extension.");
  CComBSTR name;
  const HRESULT hr = extension->GetOwnerIdFieldName(&name);
  if (FAILED(hr)) _com_issue_error(hr);
  const BSTR text = name;
  return CBstr(text ? text : u"");
}

}  // namespace Global
