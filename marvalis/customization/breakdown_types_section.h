// CCustomizationBreakdownTypes (coclass CustomizationBreakdownTypes): the breakdown types of the
// customization. The root's "BreakdownTypes" section holds them all, filled from its section text
// (each row's KPI type taken from the root's KPI-types section by id; a row that cannot be read is
// skipped) and committed as the item "BreakdownTypes". The same class is the view of one KPI type
// (ICustomizationKPIType.BreakdownTypes): it lists that KPI type's types from the root's section
// and adds new ones to it, keeping none itself.
//
// Threads: the list is one snapshot (snapshot_section.h); a failed load leaves it as it was. An
// add makes the next list under the section's lock, which is never held while the root, a KPI
// type or a breakdown type is asked.
#pragma once

#include <memory>
#include <vector>

#include "customization/breakdown_type.h"
#include "customization/items_section.h"
#include "customization_kpi_types.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"

typedef std::vector<CComPtr<CCustomizationBreakdownType>> BreakdownTypeList;

class CCustomizationBreakdownTypes : public IDispatchImpl<ICustomizationBreakdownTypes>,
                                     public ICustomizationBreakdownTypesInternal,
                                     public KxSupportErrorInfoOf<CCustomizationBreakdownTypes>,
                                     public CComObjectRootEx<CComMultiThreadModel>,
                                     public CComCoClass<CCustomizationBreakdownTypes>,
                                     public CItemsSection<BreakdownTypeList> {
  KX_COCLASS(CCustomizationBreakdownTypes, CustomizationBreakdownTypes)

  CCustomizationBreakdownTypes();

  // The view of one KPI type, with one reference for the caller.
  [[nodiscard]] static HRESULT CreateOfKPIType(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                               ICustomizationKPIType* owner, CComPtr<CCustomizationBreakdownTypes>& types);

  // DIGEST becomes the digest; a DATA without records keeps the list; otherwise every readable row
  // is one type, in order. 9203 for a text without a record; the reader's error for a malformed one.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;

  // 9204 for a blank name; 9201 on the section itself, which has no KPI type to add to. A new
  // type of the KPI type, added to the root's section and returned.
  HRESULT AddBreakdownType(BSTR Name, IDispatch** pVal) override;
  // E_NOTIMPL.
  HRESULT RemoveBreakdownType(BSTR Name) override;
  // The section's types in order; a KPI type's view: those of the root's section whose KPI type has
  // the owner's id.
  HRESULT get_BreakdownTypes(IList** pVal) override;

  // ICustomizationBreakdownTypesInternal: appends a breakdown type object (E_INVALIDARG for another).
  HRESULT AddBreakdownTypeObject(IUnknown* type) override;

 private:
  // The root's section, counted in held.
  HRESULT RootSection(CComPtr<IUnknown>& held, CCustomizationBreakdownTypes*& section);

  CComPtr<ICustomizationKPIType> owner_;
};
