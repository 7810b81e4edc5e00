/*
 * Answers the root nodes that field values hang from by asking the layers reachable over one link.
 * Folder roots come from factories, test nodes from tree managers, and list roots from the
 * project's customization lists. Each method clears its output, passes on a layer's failure code,
 * and treats success without an object as an error, so S_OK from a layer is not relied on alone.
 */
#include "metadata/link_field_roots.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/tree_manager_seam.h"
#include "customization_lists.h"
#include "instances_factories.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/com/counted.h"
#include "runtime/errors/make_error.h"

namespace {

// The Root of the link's folder factory of that class, asked through the factory's interface I.
template <class I>
HRESULT FolderFactoryRoot(KxFactoryClass factoryClass, const CRemApiLinkXPtr& link, IDispatch** node) {
  // Goes from the link to the factory, from the factory to its interface I, and from there to the
  // root. The smart pointers release both interfaces on each way out, while the reference in the
  // node belongs to the caller.
  CComPtr<IDispatch> made;
  HRESULT hr = LinkFactories::GetFactory(factoryClass, link, &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_POINTER;
  CComPtr<I> factory;
  hr = made->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_NOINTERFACE;
  return factory->get_Root(node);
}

// Reference counted through CCounted; its only state is the link copy, so no answer is kept
// between calls.
class CLinkFieldRoots final : public CCounted<IFieldRoots> {
 public:
  explicit CLinkFieldRoots(const CRemApiLinkXPtr& link) : link_(link) {}

  HRESULT ReleaseFolderRoot(IDispatch** node) override {
    if (!node) return E_POINTER;
    *node = nullptr;
    return FolderFactoryRoot<IReleaseFolderFactory>(KxFactoryClass::kReleaseFolder, link_, node);
  }

  HRESULT LibraryFolderRoot(IDispatch** node) override {
    if (!node) return E_POINTER;
    *node = nullptr;
    return FolderFactoryRoot<ILibraryFolderFactory>(KxFactoryClass::kLibraryFolder, link_, node);
  }

  HRESULT TestLabNode(LONG id, IDispatch** node) override {
    if (!node) return E_POINTER;
    *node = nullptr;
    CComPtr<IDispatch> manager;
    const HRESULT hr = LinkFactories::GetTestSetTreeManager(link_, &manager);
    if (FAILED(hr)) return hr;
    if (!manager) return E_POINTER;
    try {
      // Both flags are passed so that the call works whether the manager offers NodeById as a
      // property or as a method.
      _variant_t found = KxDispatchCall(manager, u"NodeById", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {_variant_t(id)});
      // An answer that is not an object, or is a null one, means there is no such node. For a real
      // node the extra reference is needed because the variant releases its own when it goes out
      // of scope.
      if (found.vt != VT_DISPATCH || !found.pdispVal) return Global::MakeKxError(KxOLE_NONODE, GUID_NULL, GUID_NULL);
      *node = found.pdispVal;
      (*node)->AddRef();
      return S_OK;
    } catch (const _com_error& error) {
      // The late-bound call reports failure by throwing; here that becomes a result code, as the
      // other sources return.
      return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
    }
  }

  HRESULT TestPlanNode(LONG id, IDispatch** node) override {
    if (!node) return E_POINTER;
    *node = nullptr;
    CComPtr<ITestPlanTreeSeam> manager;
    HRESULT hr = LinkFactories::GetTreeManager(link_, &manager);
    if (FAILED(hr)) return hr;
    if (!manager) return E_POINTER;
    CComPtr<ITestPlanNodeSeam> found;
    hr = manager->NodeById(id, &found);
    if (FAILED(hr)) return hr;
    if (!found) return E_POINTER;
    // The manager's node is an internal interface, so the node itself is asked for the object
    // clients get.
    return found->Object(node);
  }

  HRESULT CustomizationListRoot(LONG listId, IDispatch** node) override {
    if (!node) return E_POINTER;
    *node = nullptr;
    ProjectDataRef data;
    HRESULT hr = CProjectData::FindForLink(link_, data);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> made;
    hr = data->GetCustomizationList(listId, link_, &made);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationList> list;
    // A missing list object, a refused interface and a null interface all give the same answer,
    // E_NOINTERFACE.
    if (!made || FAILED(made->QueryInterface(KxIidOf<ICustomizationList>(), reinterpret_cast<void**>(&list))) || !list)
      return E_NOINTERFACE;
    CComPtr<ICustomizationListNode> root;
    hr = list->get_RootNode(&root);
    if (FAILED(hr)) return hr;
    // A list without a root is reported as a missing node. Otherwise Detach passes the reference
    // on to the caller, so no AddRef is needed.
    if (!root) return Global::MakeKxError(KxOLE_NONODE, GUID_NULL, GUID_NULL);
    *node = root.Detach();
    return S_OK;
  }

 private:
  const CRemApiLinkXPtr link_;
};

}  // namespace

namespace Global {

HRESULT MakeLinkFieldRoots(const CRemApiLinkXPtr& link, IFieldRoots** roots) {
  if (!roots) return E_POINTER;
  *roots = new CLinkFieldRoots(link);
  (*roots)->AddRef();
  return S_OK;
}

}  // namespace Global
