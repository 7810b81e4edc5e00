// CCustomizationEntitiesMetadata (coclass CustomizationEntitiesMetadata): the customization's read-only "EntitiesMetadata" section, the entities metadata document
// as the server sends it (read_only_text_section.h).
#pragma once

#include "customization/read_only_text_section.h"
#include "customization_entities.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"

class CCustomizationEntitiesMetadata : public IDispatchImpl<ICustomizationEntitiesMetadata>,
             public KxSupportErrorInfoOf<CCustomizationEntitiesMetadata>,
             public CComObjectRootEx<CComMultiThreadModel>,
             public CComCoClass<CCustomizationEntitiesMetadata>,
             public CReadOnlyTextSection {
  KX_COCLASS(CCustomizationEntitiesMetadata, CustomizationEntitiesMetadata)

  CCustomizationEntitiesMetadata();

  // The DATA of the last loaded text; empty before the first load.
  HRESULT get_EntitiesMetadataXml(BSTR* pVal) override;
};
