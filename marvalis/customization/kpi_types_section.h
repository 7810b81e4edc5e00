// CCustomizationKPITypes (coclass CustomizationKPITypes): the customization's KPI-types section,
// the types by name (any letter case), filled from the section text "KPITypes" and committed as
// the item "KPITypes". A removed type stays (Deleted) until the next load; adding its name again
// revives it with its old id. New types take ids -1, -2, ... from one counter of the process that
// is never reset.
//
// Threads: the types are one snapshot (snapshot_section.h) read with the column record of the text
// being read; a failed load leaves the section and its digest as they were. Adds and re-keys make
// the next map under the section's lock, which is never held while the root, a type or the server
// is asked.
#pragma once

#include <map>
#include <memory>

#include "customization/items_section.h"
#include "customization/kpi_type.h"
#include "customization_kpi_types.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

typedef std::map<CBstr, CComPtr<CCustomizationKPIType>, CBstrLessNoCase> KPITypeMap;

class CCustomizationKPITypes : public IDispatchImpl<ICustomizationKPITypes2>,
                               public KxSupportErrorInfoOf<CCustomizationKPITypes>,
                               public CComObjectRootEx<CComMultiThreadModel>,
                               public CComCoClass<CCustomizationKPITypes>,
                               public CItemsSection<KPITypeMap> {
  KX_COCLASS(CCustomizationKPITypes, CustomizationKPITypes)

  CCustomizationKPITypes();

  // DIGEST becomes the digest; every row of DATA one type (a later row of one name replaces the
  // earlier). 9203 for a text without a record; the reader's error for a malformed one.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;

  // The link the section was last given.
  CRemApiLinkXPtr CurrentLink() { return LinkCopy(); }
  // The type of an id, counted; null when none.
  CComPtr<CCustomizationKPIType> FindById(LONG id);
  // Moves the type from the key oldName to newName: 9201 when the key oldName holds another object
  // (or none), 9202 when another type holds newName; either changes nothing.
  [[nodiscard]] HRESULT MoveType(CCustomizationKPIType* type, const CBstr& oldName, const CBstr& newName);

  // Removed types included; 9201 when none.
  HRESULT get_KPIType(BSTR Name, ICustomizationKPIType** pVal) override;
  HRESULT get_KPITypeByID(LONG ID, ICustomizationKPIType** pVal) override;
  // All types in name order, removed ones included.
  HRESULT get_KPITypes(IList** pVal) override;
  // 9204 for a blank name, 9202 for the name of a live type; a removed one is revived.
  HRESULT AddKPIType(BSTR Name, BSTR measureType, BSTR EntityType, ICustomizationKPIType** pVal) override;
  // 9201 when none; asks the server first (9206 when a KPI uses it), then 9207 for a template
  // type; else marks it deleted.
  HRESULT RemoveKPIType(BSTR Name) override;
  // 9201 when oldName holds no type, 9202 when another type holds NewName.
  HRESULT UpdateInternalKPITypeMap(BSTR oldName, BSTR NewName) override;

 private:
  CComPtr<CCustomizationKPIType> Find(const WCHAR* name);
};
