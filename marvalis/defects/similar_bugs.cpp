/*
 * Checks the ratio argument of a similarity search and wraps the search's reply in a factory list.
 * The list is created, given its arguments and loaded before the out pointer is set, so a caller
 * never receives one that is only partly loaded.
 */
#include "defects/similar_bugs.h"

#include "connection/server_link.h"
#include "framework/factory_list.h"
#include "kx/comutil.h"

class CBug;

namespace Global {

HRESULT SimilarityRatioOf(const VARIANT& given, LONG* ratio) {
  if (!ratio) return E_POINTER;
  *ratio = 0;
  // One level of by-reference VARIANT is unwrapped first, so that an omitted argument behind it
  // still counts as omitted.
  const VARIANT& value = given.vt == (VT_BYREF | VT_VARIANT) && given.pvarVal ? *given.pvarVal : given;
  if (value.vt == VT_ERROR || value.vt == VT_EMPTY) return S_OK;
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return E_INVALIDARG;
  // Compared without sign: a negative ratio is outside the range too.
  if (static_cast<ULONG>(number.lVal) > 100u) return E_INVALIDARG;
  *ratio = number.lVal;
  return S_OK;
}

HRESULT MakeSimilarBugsList(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& filter,
                            IBaseFactory* factory, const CBstr& reply, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<CFactoryList<CBug>> made;
  HRESULT hr = KxCreate<CFactoryList<CBug>>(&made);
  if (FAILED(hr)) return hr;
  const bool filled = !reply.IsEmpty();
  FactoryListArguments arguments;
  arguments.link = &link;
  arguments.tableName = table;
  arguments.filterText = filter;
  arguments.factory = filled ? factory : nullptr;
  arguments.serverBacked = filled && factory;
  CComPtr<IList> answer;
  hr = kx_factory_list_detail::Fill(*made, arguments, &answer);
  if (FAILED(hr)) return hr;
  if (filled) {
    // If loading fails, the smart pointers release the new list and the caller's pointer stays
    // null.
    hr = made->LoadFromReply(reply, kSimilarBugsReply);
    if (FAILED(hr)) return hr;
  }
  *list = answer.Detach();
  return S_OK;
}

}  // namespace Global
