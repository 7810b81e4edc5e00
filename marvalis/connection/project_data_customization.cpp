// The project data's customization holder: the root made, initialised and loaded on first use, the
// customization lists and the entity subtypes read through it.
#include <utility>

#include "connection/project_data.h"
#include "customization_lists.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "customization_types.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace {

constexpr LONG kListNotReadable = 1022;
constexpr LONG kSubtypeMissing = 5100;
constexpr UINT kSubtypeMissingText = 457;  // "The specified subtype does not exist."
constexpr LONG kUnexpected = 5000;

// The root's ICustomization3 types object as ICustomizationTypes; E_FAIL without it.
HRESULT TypesOf(IProjectCustomization* root, CComPtr<ICustomizationTypes>& types) {
  CComPtr<IDispatch> dispatch;
  HRESULT hr = root->GetDispatch(&dispatch);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomization3> customization;
  hr = dispatch.QueryInterface(&customization);
  // A failed query passes its own code on; E_FAIL stands for a query that succeeds without giving
  // a pointer. The last query below differs: there each failure becomes E_FAIL.
  if (FAILED(hr) || !customization) return FAILED(hr) ? hr : E_FAIL;
  CComPtr<IDispatch> typesObject;
  hr = customization->get_Types(&typesObject);
  if (FAILED(hr)) return hr;
  if (!typesObject || FAILED(typesObject.QueryInterface(&types)) || !types) return E_FAIL;
  return S_OK;
}

// The customization subtype of a list item. An item that is not such an object ends a walk with
// E_FAIL: the list is not what the customization hands out.
HRESULT SubtypeOf(const VARIANT& item, CComPtr<ICustomizationSubtype>& subtype) {
  // The type must match exactly, so a VT_UNKNOWN item or one passed by reference is refused even
  // if its object has the interface.
  if (item.vt != VT_DISPATCH || !item.pdispVal) return E_FAIL;
  if (FAILED(item.pdispVal->QueryInterface(KxIidOf<ICustomizationSubtype>(), reinterpret_cast<void**>(&subtype))) ||
      !subtype) {
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

HRESULT CProjectData::PeekCustomization(IProjectCustomization** root) {
  if (!root) return E_POINTER;
  CustomizationLock guard(customizationLock_);
  *root = customization_;
  if (!customization_) return E_FAIL;
  // Counted while the lock is still held. Otherwise ForgetCustomization or StoreCustomization on
  // another thread could drop the last reference between the read and the AddRef.
  customization_->AddRef();
  return S_OK;
}

void CProjectData::StoreCustomization(IProjectCustomization* root) {
  // The holder's reference is taken before the pointer becomes visible to PeekCustomization; the
  // caller keeps its own.
  root->AddRef();
  IProjectCustomization* old = nullptr;
  {
    CustomizationLock guard(customizationLock_);
    old = std::exchange(customization_, root);
  }
  // Released outside the lock, since a last release runs the root's clean-up, which may come back
  // to PeekCustomization.
  if (old) old->Release();
}

void CProjectData::ForgetCustomization(IProjectCustomization* root) {
  IProjectCustomization* old = nullptr;
  {
    CustomizationLock guard(customizationLock_);
    // Clears the holder only if it still has this very root, so a different one stored in the
    // meantime is left alone.
    if (customization_ == root) old = std::exchange(customization_, nullptr);
  }
  if (old) old->Release();
}

HRESULT CProjectData::GetCustomizationByKey(const CBstr& projectKey, IProjectCustomization** root) {
  // A null root is let through here. PeekCustomization answers it with E_POINTER, but only once
  // the key is found; an unknown key gives error 5010 first.
  if (root) *root = nullptr;
  // This reference keeps the project data alive until PeekCustomization has counted the root for
  // the caller, even if the map's entry goes meanwhile.
  ProjectDataRef data;
  HRESULT hr = FindByKey(projectKey, data);
  if (FAILED(hr)) return hr;
  return data->PeekCustomization(root);
}

// The first-use steps and the link hand-over, under the project data's lock. The root is kept
// from before its Initialize on (the loading sections reach it through the holder), and forgotten
// again when Initialize or Load fails, so the next use starts with a new one.
HRESULT CProjectData::EnsureCustomization(const CRemApiLinkXPtr& link, IProjectCustomization** root) {
  // Held through creation and loading, so a second first-time caller waits here and then finds the
  // loaded root instead of making another. The lock is re-entrant, so loading code may take it
  // again on the same thread.
  DataLock guard(*this);
  CComPtr<IProjectCustomization> kept;
  if (PeekCustomization(&kept) != S_OK) {
    kept.Release();
    HRESULT hr = Global::CreateCustomization(&kept);
    if (FAILED(hr)) return hr;
    if (!kept) return E_POINTER;
    StoreCustomization(kept);
    // These steps have a wrapper of their own so that their result comes back here, where the
    // stored root can still be forgotten, before the caller's outer wrapper sees it.
    hr = KxHelperMethod([&]() -> HRESULT {
      HRESULT step = kept->Initialize(link);
      // LoadFirst runs only after Initialize succeeds. Any success code counts, S_FALSE included.
      return FAILED(step) ? step : kept->LoadFirst();
    });
    if (FAILED(hr)) {
      // Drops the holder's reference only; kept still holds one, so the root lives until this
      // method returns.
      ForgetCustomization(kept);
      return hr;
    }
  }
  // Done for a root found as well as for a new one, so the root works with the link of the latest
  // caller.
  kept->SetServerLink(link);
  *root = kept.Detach();
  return S_OK;
}

HRESULT CProjectData::GetCustomization(const CRemApiLinkXPtr& link, IProjectCustomization** root,
                                       IDispatch** permissions) {
  if (!root) return E_POINTER;
  *root = nullptr;
  if (permissions) *permissions = nullptr;
  return KxHelperMethod([&]() -> HRESULT {
    CComPtr<IProjectCustomization> kept;
    HRESULT hr = EnsureCustomization(link, &kept);
    if (FAILED(hr)) return hr;
    if (permissions) {
      // If this fails, root stays null for the caller, because kept is handed over only
      // afterwards. The loaded root remains in the holder for the next call.
      hr = kept->GetPermissions(permissions);
      if (FAILED(hr)) return hr;
    }
    *root = kept.Detach();
    return S_OK;
  });
}

HRESULT CProjectData::GetCustomizationList(LONG listId, const CRemApiLinkXPtr& link, IDispatch** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  return KxHelperMethod([&]() -> HRESULT {
    CComPtr<IProjectCustomization> kept;
    HRESULT hr = EnsureCustomization(link, &kept);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> dispatch;
    hr = kept->GetDispatch(&dispatch);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomization> customization;
    hr = dispatch.QueryInterface(&customization);
    if (FAILED(hr)) return hr;
    if (!customization) return E_NOINTERFACE;
    CComPtr<ICustomizationLists> lists;
    hr = customization->get_Lists(&lists);
    if (FAILED(hr)) return hr;
    if (!lists) return E_POINTER;
    VARIANT id;
    VariantInit(&id);
    // A VT_I4 variant owns no memory, so id needs no VariantClear on any way out.
    id.vt = VT_I4;
    id.lVal = listId;
    CComPtr<ICustomizationList> found;
    // Every failure of this lookup, and a null list, becomes error 1022. Failures of the steps
    // before it keep their own codes.
    if (FAILED(lists->get_List(id, &found)) || !found) {
      return Global::MakeKxError(kListNotReadable, GUID_NULL, GUID_NULL);
    }
    *list = found.Detach();
    return S_OK;
  });
}

HRESULT CProjectData::GetEntityCustomizationSubtypes(const CBstr& entityName, const CRemApiLinkXPtr& link,
                                                     IList** subtypes) {
  if (!subtypes) return E_POINTER;
  *subtypes = nullptr;
  return KxHelperMethod([&]() -> HRESULT {
    CComPtr<IProjectCustomization> kept;
    HRESULT hr = EnsureCustomization(link, &kept);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationTypes> types;
    hr = TypesOf(kept, types);
    if (FAILED(hr)) return hr;
    // The call takes a BSTR, so a temporary one is made from the name and freed on return.
    CComBSTR name(entityName.GetString());
    return types->GetEntityCustomizationSubtypes(name, subtypes);
  });
}

HRESULT CProjectData::GetEntitySubtypes(const CBstr& entityName, const CRemApiLinkXPtr& link, IList** subtypes) {
  if (!subtypes) return E_POINTER;
  *subtypes = nullptr;
  return KxHelperMethod([&]() -> HRESULT {
    CComPtr<IList> items;
    HRESULT hr = GetEntityCustomizationSubtypes(entityName, link, &items);
    if (FAILED(hr)) return hr;
    if (!items) return E_FAIL;
    LONG count = 0;
    hr = items->get_Count(&count);
    if (FAILED(hr)) return hr;
    CComPtr<IList> result;
    hr = Global::CreatePlainList(&result);
    if (FAILED(hr)) return hr;
    // The list counts from 1: with three items i runs 1, 2, 3. With none the loop is skipped and
    // the caller gets an empty list, not an error.
    for (LONG i = 1; i <= count; ++i) {
      CComVariant item;
      hr = items->get_Item(i, &item);
      if (FAILED(hr)) return hr;
      CComPtr<ICustomizationSubtype> customizationSubtype;
      hr = SubtypeOf(item, customizationSubtype);
      if (FAILED(hr)) return hr;
      CComVariant entitySubtype;
      hr = customizationSubtype->GetEntitySubtype(&entitySubtype.pdispVal);
      if (FAILED(hr)) return hr;
      // Set only after the call succeeds. Until then the variant is empty and its destructor
      // releases nothing; from here on it owns the reference in pdispVal.
      entitySubtype.vt = VT_DISPATCH;
      hr = result->Add(entitySubtype);
      if (FAILED(hr)) return hr;
    }
    *subtypes = result.Detach();
    return S_OK;
  });
}

HRESULT CProjectData::GetEntitySubtype(const CBstr& entityName, const CBstr& subtypeId, const CRemApiLinkXPtr& link,
                                       IDispatch** subtype) {
  if (!subtype) return E_POINTER;
  *subtype = nullptr;
  // Has its own try block because any exception must be answered as error 5000.
  try {
    CComPtr<IList> items;
    HRESULT hr = GetEntityCustomizationSubtypes(entityName, link, &items);
    if (FAILED(hr)) return hr;
    if (!items) return E_FAIL;
    LONG count = 0;
    hr = items->get_Count(&count);
    if (FAILED(hr)) return hr;
    for (LONG i = 1; i <= count; ++i) {
      CComVariant item;
      hr = items->get_Item(i, &item);
      if (FAILED(hr)) return hr;
      CComPtr<ICustomizationSubtype> candidate;
      hr = SubtypeOf(item, candidate);
      if (FAILED(hr)) return hr;
      CComBSTR id;
      hr = candidate->get_ID(&id);
      if (FAILED(hr)) return hr;
      // A null BSTR stands for an empty text, so it is replaced before the comparison.
      const BSTR text = id;
      // The first match ends the walk, so "bug" finds "BUG" and later items are not looked at. If
      // item 2 matches, a wrong object at item 3 goes unnoticed, whereas GetEntitySubtypes would
      // fail on it.
      if (lstrcmpiW(text ? text : u"", subtypeId.GetString()) == 0) return candidate->GetEntitySubtype(subtype);
    }
    return Global::MakeKxError(kSubtypeMissing, kSubtypeMissingText, GUID_NULL, GUID_NULL);
  } catch (...) {
    return Global::MakeKxError(kUnexpected, GUID_NULL, GUID_NULL);
  }
}
