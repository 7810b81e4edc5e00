// CCustomizationBusinessViews (coclass CustomizationBusinessViews): the customization's business
// views by name (any letter case), filled from the section text "BusinessViews" and committed as
// the item "BusinessViews". A removed view stays (Deleted) until the next load; adding its name
// again revives it with the new label. Every new link the root is given reaches each view.
//
// Threads: the views are one snapshot (snapshot_section.h) read with the column record of the text
// being read; a failed load leaves the section and its digest as they were. Adds and renames make
// the next map under the section's lock, which is never held while the root or a view is asked.
#pragma once

#include <map>
#include <memory>

#include "customization/business_view.h"
#include "customization/items_section.h"
#include "customization_business_views.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

typedef std::map<CBstr, CComPtr<CCustomizationBusinessView>, CBstrLessNoCase> BusinessViewMap;

class CCustomizationBusinessViews : public IDispatchImpl<ICustomizationBusinessViews>,
                                    public ICustomizationBusinessViewsInternal,
                                    public KxSupportErrorInfoOf<CCustomizationBusinessViews>,
                                    public CComObjectRootEx<CComMultiThreadModel>,
                                    public CComCoClass<CCustomizationBusinessViews>,
                                    public CItemsSection<BusinessViewMap> {
  KX_COCLASS(CCustomizationBusinessViews, CustomizationBusinessViews)

  CCustomizationBusinessViews();

  // DIGEST becomes the digest; an empty DATA leaves no views; every row one view (a later row of
  // one name replaces the earlier). 9403 for a text without a record; the reader's error for a
  // malformed one.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;
  // The section and every view take the link.
  void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;

  // Deleted views included; 9401 when none. Writes the log record
  // "CCustomizationBusinessViews::get_BusinessView" with the name and whether it was found.
  HRESULT get_BusinessView(BSTR Name, ICustomizationBusinessView** pVal) override;
  HRESULT get_BusinessViewByID(LONG ID, ICustomizationBusinessView** pVal) override;
  // All views in name order, deleted ones included.
  HRESULT get_BusinessViews(IList** pVal) override;
  // 9402 for an empty name, 9405 for an empty label, 9400 for the name of a live view; a deleted
  // one is revived with the label.
  HRESULT AddBusinessView(BSTR Name, BSTR Label, ICustomizationBusinessView** pVal) override;
  // Marks the view deleted; 9401 when none.
  HRESULT RemoveBusinessView(BSTR Name) override;

  // ICustomizationBusinessViewsInternal: moves view from the key oldName to newName. 9401 when
  // oldName holds another object (or none), 9400 when another view holds newName.
  HRESULT RenameBusinessView(BSTR oldName, BSTR newName, IUnknown* view) override;

 private:
  CComPtr<CCustomizationBusinessView> Find(const WCHAR* name);
};
