// The factories a folder hands out for the folders directly below it and for the items it holds:
// the analysis item folders (owner type 57), the dashboard folders (59) and the favorite folders
// (49). CreateFolderChildFactory<TFactory> makes a new factory of the class on every call (nothing
// is cached, unlike the connection's getters), binds it to the folder as its owner (the folder's
// object key as a BSTR, its virtual flag, the caller's link) and hands it out as IDispatch; a
// favorites' factory also gets the folder's public flag (FF_IS_PUBLIC read as "Y" in any case; any
// other value or a failed read is false, and never fails the creation).
//
// The folder data classes and their COM properties (AnalysisItemFolderFactory, ...) come with the
// folders: each property opens its log record under the accessor name its row gives (kAccessor)
// and calls the creator with its own link; the folder's list of child factories is
// CreateFolderChildFactories, its sub-folder factory first.
#pragma once

#include <vector>

#include "connection/factory_binding.h"
#include "connection/factory_creators.h"
#include "framework/base_factory.h"
#include "framework/kx_base_field.h"
#include "instances/favorites_public_flag.h"
#include "instances/tree_rows.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"

// The row of a factory class a folder hands out: the owner type code its factories get (the
// folder's own table's), the accessor that hands it out, and whether it takes the public flag.
template <class TFactory>
struct KxFolderChildRow;

#define KX_FOLDER_CHILD_ROW(TFactory, ownerType, accessor, publicFlag) \
  template <>                                                         \
  struct KxFolderChildRow<TFactory> {                                 \
    static constexpr LONG kOwnerType = ownerType;                     \
    static constexpr const WCHAR* kAccessor = accessor;               \
    static constexpr bool kPublicFlag = publicFlag;                   \
  };

//                  factory made                 owner type  accessor's log name               public flag
KX_FOLDER_CHILD_ROW(CAnalysisItemFolderFactory,  57,         u"get_AnalysisItemFolderFactory", false)
KX_FOLDER_CHILD_ROW(CAnalysisItemFactory,        57,         u"get_AnalysisItemFactory",       false)
KX_FOLDER_CHILD_ROW(CDashboardFolderFactory,     59,         u"get_DashboardFolderFactory",    false)
KX_FOLDER_CHILD_ROW(CDashboardPageFactory,       59,         u"get_DashboardPageFactory",      false)
KX_FOLDER_CHILD_ROW(CFavoriteFolderFactory,      49,         u"get_FavoriteFolderFactory",     true)
KX_FOLDER_CHILD_ROW(CFavoriteFactory,            49,         u"get_FavoriteFactory",           true)

namespace Global {

// A new factory of the class (its row of the factory classes) bound to the folder as its owner:
// owner type `ownerType`, the folder's object key as a BSTR, its virtual flag and the caller's
// link. E_POINTER for a null result (nothing made); the creation's or the binding's failure (1021
// without a connected project) with the result null and the factory destroyed; else S_OK and the
// caller's one reference.
[[nodiscard]] HRESULT CreateFolderChildFactoryOfClass(KxFactoryClass factoryClass, LONG ownerType, CKxBaseField& folder,
                                                      const CRemApiLinkXPtr& link, IDispatch** result);

}  // namespace Global

// The same for a class with a row above; a favorites' factory also gets the folder's public flag.
// folderObject: the folder's COM object, on whose behalf the favorites' field is read (may be
// null).
template <class TFactory, class TFolder>
HRESULT CreateFolderChildFactory(TFolder& folder, IDispatch* folderObject, const CRemApiLinkXPtr& link,
                                 IDispatch** result) {
  typedef KxFolderChildRow<TFactory> Row;
  if (!result) return E_POINTER;
  VARIANT_BOOL isPublic = VARIANT_FALSE;
  if constexpr (Row::kPublicFlag) {
    VARIANT_BOOL read = VARIANT_FALSE;
    if (FAILED(static_cast<CKxBaseField&>(folder).GetFieldBool(CBstr(u"FF_IS_PUBLIC"), &read, folderObject, link)))
      read = VARIANT_FALSE;
    isPublic = read == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
  }
  HRESULT hr = Global::CreateFolderChildFactoryOfClass(TFactory::kFactoryClass, Row::kOwnerType,
                                                       static_cast<CKxBaseField&>(folder), link, result);
  if (FAILED(hr)) return hr;
  if constexpr (Row::kPublicFlag) {
    auto* flag = dynamic_cast<KxFavoritesPublicFlag*>(*result);
    if (!flag) {
      (*result)->Release();
      *result = nullptr;
      return E_NOINTERFACE;
    }
    flag->SetPublicFlag(isPublic);
  }
  return S_OK;
}

// The folder's list of child factories: its sub-folder factory, then its item factory, appended to
// `factories`. The first failure is answered and nothing of that call is appended.
template <class TSubFolderFactory, class TItemFactory, class TFolder>
HRESULT CreateFolderChildFactories(TFolder& folder, IDispatch* folderObject, const CRemApiLinkXPtr& link,
                                   std::vector<CComPtr<IDispatch>>& factories) {
  CComPtr<IDispatch> subFolders, items;
  HRESULT hr = CreateFolderChildFactory<TSubFolderFactory>(folder, folderObject, link, &subFolders);
  if (FAILED(hr)) return hr;
  hr = CreateFolderChildFactory<TItemFactory>(folder, folderObject, link, &items);
  if (FAILED(hr)) return hr;
  factories.push_back(subFolders);
  factories.push_back(items);
  return S_OK;
}
