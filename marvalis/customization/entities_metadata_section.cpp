/*
 * Names the section for its text base class and returns the held text through that base's
 * CopyValue.
 */
#include "customization/entities_metadata_section.h"

#include "runtime/com/method_boundary.h"

CCustomizationEntitiesMetadata::CCustomizationEntitiesMetadata() : CReadOnlyTextSection(u"EntitiesMetadata") {}

HRESULT CCustomizationEntitiesMetadata::get_EntitiesMetadataXml(BSTR* pVal) {
  return KxMethod(this, "get_EntitiesMetadataXml", [&]() -> HRESULT { return CopyValue(pVal); });
}
