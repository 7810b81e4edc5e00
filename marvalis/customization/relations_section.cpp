/*
 * Gives COM callers the section's loaded text as a new BSTR through the base's copy helper.
 */
#include "customization/relations_section.h"

#include "runtime/com/method_boundary.h"

CCustomizationRelations::CCustomizationRelations() : CReadOnlyTextSection(u"Relations") {}

HRESULT CCustomizationRelations::get_RelationsModel(BSTR* pVal) {
  return KxMethod(this, "get_RelationsModel", [&]() -> HRESULT { return CopyValue(pVal); });
}
