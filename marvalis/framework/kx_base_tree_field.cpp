// The tree kind: a node's children gathered from its child factories.
#include "framework/kx_base_tree_field.h"

#include "framework_entities.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime_errors.h"

namespace {

constexpr UINT kTreeNoChildrenText = 404;    // "Node has no children."
constexpr UINT kOutOfRangeText = 396;    // "Child node index out of range."

}  // namespace

// Builds the result in a local list and hands it over only at the end, so a failure in one factory
// or child leaves the caller with null and releases what was gathered.
HRESULT CKxBaseTreeField::NewList(IList** children, const CRemApiLinkXPtr& link) {
  if (!children) return E_POINTER;
  *children = nullptr;
  try {
    std::vector<CComPtr<IBaseFactory>> factories;
    HRESULT hr = GetChildFactories(factories, link);
    if (FAILED(hr)) return hr;
    CComPtr<IList> all;
    hr = Global::CreatePlainList(&all);
    if (FAILED(hr)) return hr;
    for (const CComPtr<IBaseFactory>& factory : factories) {
      // An empty factory slot adds nothing and is no error, like a factory that answers without a
      // list below.
      if (!factory) continue;
      CComPtr<IList> list;
      hr = factory->NewList(CComBSTR(u""), &list);
      if (FAILED(hr)) return hr;
      if (!list) continue;
      LONG count = 0;
      hr = list->get_Count(&count);
      if (FAILED(hr)) return hr;
      for (LONG i = 1; i <= count; ++i) {
        _variant_t item;
        hr = list->get_Item(i, &item);
        if (FAILED(hr)) return hr;
        // A child is handed on as the node it is.
        CComPtr<ISysTreeNode2> node;
        if (item.vt == VT_DISPATCH && item.pdispVal) {
          // One child without this interface fails the whole call, so a caller never gets a list
          // with some children silently left out.
          hr = item.pdispVal->QueryInterface(KxIidOf<ISysTreeNode2>(), reinterpret_cast<void**>(&node));
          if (FAILED(hr)) return hr;
        } else {
          return Global::MakeError(E_POINTER, u"A child of the node is not an object.", Type().clsid_, GUID_NULL);
        }
        // The true makes the variant take its own reference, because node releases its own at the
        // end of each pass.
        hr = all->Add(_variant_t(static_cast<IDispatch*>(node.p), true));
        if (FAILED(hr)) return hr;
      }
    }
    *children = all.Detach();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Gathers the children again through NewList on each call, so walking a node by index repeats the
// work of the factories for every child. A caller that needs them all does better with one
// NewList.
HRESULT CKxBaseTreeField::get_Child(LONG index, ISysTreeNode** child, const CRemApiLinkXPtr& link) {
  if (!child) return E_POINTER;
  *child = nullptr;
  if (index < 1) return E_INVALIDARG;
  try {
    CComPtr<IList> children;
    HRESULT hr = NewList(&children, link);
    if (FAILED(hr)) return hr;
    LONG count = 0;
    hr = children->get_Count(&count);
    if (FAILED(hr)) return hr;
    // The empty case is tested before the range, so index 3 gives "no children" for a count of 0
    // and "out of range" for a count of 2.
    if (count == 0) return MakeKxErrorId(KxOLE_NONODE, kTreeNoChildrenText);
    if (index > count) return MakeKxErrorId(KxOLE_NONODE, kOutOfRangeText);
    _variant_t item;
    hr = children->get_Item(index, &item);
    if (FAILED(hr)) return hr;
    if (item.vt != VT_DISPATCH || !item.pdispVal) return E_POINTER;
    return item.pdispVal->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(child));
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Counts by building the full list, so it costs as much as NewList and fails where that fails,
// with count left at 0.
HRESULT CKxBaseTreeField::get_Count(LONG* count, const CRemApiLinkXPtr& link) {
  if (!count) return E_POINTER;
  *count = 0;
  try {
    CComPtr<IList> children;
    const HRESULT hr = NewList(&children, link);
    if (FAILED(hr)) return hr;
    return children->get_Count(count);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
