// CKxBaseChange: the defects of a change set and its entry factories.
#include "connection/factory_getters.h"
#include "defects/change.h"
#include "defects/change_factory.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"

// Hands the stored CH_BUG_LINKS text unchanged to the defect factory as the list's filter; with no
// text stored, the list is asked for with an empty filter.
HRESULT CKxBaseChange::GetBugLinks(IList** list, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    BSTR links = nullptr;
    HRESULT hr = GetFieldString(u"CH_BUG_LINKS", &links, item, link, false);
    const CBstr text(links, false);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> factory;
    hr = LinkFactories::GetFactory(KxFactoryClass::kBug, link, &factory);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> defects;
    // GetFactory can succeed and still leave the pointer null, which the call below could not
    // stand.
    if (!factory) return E_POINTER;
    hr = factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&defects));
    if (FAILED(hr)) return hr;
    return defects->NewList(CComBSTR(text.IsEmpty() ? u"" : text.GetString()), list);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// On a failure at any step `*factory` stays null.
HRESULT CKxBaseChange::GetChangeEntryFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  LockGuard guard(*this);
  try {
    CComPtr<CChangeEntryFactory> made;
    HRESULT hr = KxCreate<CChangeEntryFactory>(&made);
    if (FAILED(hr)) return hr;
    // Binding comes before the interface is handed out, because the factory takes its change id
    // here, and its entries and requests depend on that id.
    hr = made->BindToChange(CBstr(Ids().Id()), IsVirtual(), link);
    if (FAILED(hr)) return hr;
    return made->GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
