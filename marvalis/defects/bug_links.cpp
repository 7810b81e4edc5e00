// CKxBaseBug: the defect's two link factories, its similar defects and its change sets.
#include "connection/factory_getters.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "defects/bug_data.h"
#include "defects/similar_bugs.h"
#include "framework/base_factory.h"
#include "framework_seams.h"
#include "instances/root_rows.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "runtime/strings/bstr_text.h"

namespace {

// Gives a defect its link factories, its list of similar defects and its list of linked change
// sets. The two link factories are made on first request by LinkFactoryOf and cached in the object
// under its lock, and get_LinkFactory only reads that cache. The two lists are built anew on each
// call, through factories taken from the link the caller passes.
constexpr LONG kBugType = 2;

// The factory's IBaseFactory, one reference.
HRESULT BaseFactoryOf(IDispatch* factory, CComPtr<IBaseFactory>& base) {
  if (!factory) return E_POINTER;
  return factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&base));
}

// The defect's id as a number (0 when it has none).
LONG NumberOfId(const VARIANT& id) {
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return 0;
  return number.lVal;
}

}  // namespace

// The first successful call creates the factory, binds it to this defect and caches it. Later
// calls return the cached one with a new reference and do not use their link argument. The lock is
// held throughout, so two threads cannot each create one.
template <class TFactory>
HRESULT CKxBaseBug::LinkFactoryOf(CComPtr<IDispatch>& cache, const WCHAR* suffix, IDispatch** factory,
                                  const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  LockGuard guard(*this);
  try {
    if (cache) {
      *factory = cache;
      (*factory)->AddRef();
      return S_OK;
    }
    CComPtr<TFactory> made;
    HRESULT hr = KxCreate<TFactory>(&made);
    if (FAILED(hr)) return hr;
    // The suffix keeps the two factories' owner keys apart: an object key of 12 gives
    // 12~~BUG2BUGLINK or 12~~BUG2OTHERLINK.
    CBstr key = GetObjectKey();
    key += suffix;
    hr = made->BindToOwner(kBugType, _variant_t(key.GetString()), IsVirtual(), TableName(), link);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> dispatch;
    hr = made->GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) return hr;
    // Filled only after binding and QueryInterface have succeeded, so a failed call leaves the
    // cache empty and the next one starts again. The cache and the caller each hold a reference.
    cache = dispatch;
    *factory = dispatch.Detach();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseBug::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return LinkFactoryOf<CAll2BugLinkFactory>(bugLinkFactory_, u"~~BUG2BUGLINK", factory, link);
}

HRESULT CKxBaseBug::GetOthersLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return LinkFactoryOf<CBug2OthersLinkFactory>(othersLinkFactory_, u"~~BUG2OTHERLINK", factory, link);
}

HRESULT CKxBaseBug::get_LinkFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  LockGuard guard(*this);
  *factory = othersLinkFactory_;
  // Nothing is created here, since there is no link to bind with. S_FALSE passes a SUCCEEDED test,
  // so callers have to check the pointer before using it.
  if (!*factory) return S_FALSE;
  (*factory)->AddRef();
  return S_OK;
}

HRESULT CKxBaseBug::FindSimilarBugs(const VARIANT& ratio, IList** list, const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  LONG similarity = 0;
  HRESULT hr = Global::SimilarityRatioOf(ratio, &similarity);
  if (FAILED(hr)) return hr;
  // A virtual defect gets S_OK with a null list and no server call, but a bad ratio has already
  // failed above.
  if (IsVirtual()) return S_OK;
  try {
    _variant_t id;
    hr = get_ID(&id);
    if (FAILED(hr)) return hr;
    CComBSTR answer;
    Global::ServerCalls(link).GetSimilarBugsById(NumberOfId(id), static_cast<INT>(similarity), &answer);
    const CBstr reply = KxBstrText(answer);
    CComPtr<IBaseFactory> bugs;
    // The defect factory is fetched only when the reply has text; for an empty reply the list is
    // made with a null factory.
    if (!reply.IsEmpty()) {
      CComPtr<IDispatch> factory;
      hr = LinkFactories::GetFactory(KxFactoryClass::kBug, link, &factory);
      if (FAILED(hr)) return hr;
      hr = BaseFactoryOf(factory, bugs);
      if (FAILED(hr)) return hr;
    }
    return Global::MakeSimilarBugsList(link, TableName(), CBstr(CBaseFactory::kEmptyFilter), bugs, reply, list);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseBug::GetChangeLinks(IList** list, const CRemApiLinkXPtr& link) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    _variant_t id;
    HRESULT hr = get_ID(&id);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> factory;
    hr = LinkFactories::GetFactory(KxFactoryClass::kChange, link, &factory);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> changes;
    hr = BaseFactoryOf(factory, changes);
    if (FAILED(hr)) return hr;
    // The filter is the prefix followed by the numeric id: defect 57 gives [BUGLINKS]57. An id
    // that does not convert to a number counts as 0.
    CBstr filter(u"[BUGLINKS]");
    filter += CBstr(NumberOfId(id));
    return changes->NewList(CComBSTR(filter.GetString()), list);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
