// CExtensibleID::ResolveEntity: an id's entity through the factory of its type.
#include "connection/factory_by_type_name.h"
#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "runtime/ids/extensible_id.h"

// The id's type selects the factory and its text form is the key looked up there. Failures before
// the lookup leave *entity null; from then on the factory's own answer is returned unchanged.
HRESULT CExtensibleID::ResolveEntity(const CExtensibleID& id, const CRemApiLinkXPtr& link, IDispatch** entity) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  const CBstr type = id.GetType();
  CComPtr<IDispatch> made;
  HRESULT hr = Global::GetFactoryByTypeName(link, type.GetString() ? type.GetString() : u"", &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  CComPtr<IBaseFactory> factory;
  hr = made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_NOINTERFACE;
  const CBstr text = id.ToString();
  // Null text becomes an empty string, so the key is a string variant either way.
  _variant_t key(text.GetString() ? text.GetString() : u"");
  return factory->get_Item(key, entity);
}
