// CCustomizationRelations (coclass CustomizationRelations): the customization's read-only "Relations" section, the entities relations model
// as the server sends it (read_only_text_section.h).
#pragma once

#include "customization/read_only_text_section.h"
#include "customization_entities.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"

class CCustomizationRelations : public IDispatchImpl<ICustomizationRelations>,
             public KxSupportErrorInfoOf<CCustomizationRelations>,
             public CComObjectRootEx<CComMultiThreadModel>,
             public CComCoClass<CCustomizationRelations>,
             public CReadOnlyTextSection {
  KX_COCLASS(CCustomizationRelations, CustomizationRelations)

  CCustomizationRelations();

  // The DATA of the last loaded text; empty before the first load.
  HRESULT get_RelationsModel(BSTR* pVal) override;
};
