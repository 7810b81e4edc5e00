/*
 * Holds the slot through which a higher layer supplies the field definitions:
 * SetFieldDefinitionsMaker fills it, and OpenFieldDefinitions calls whatever maker is installed at
 * that moment.
 */
#include "metadata/field_definitions_source.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<IFieldDefinitions, const CRemApiLinkXPtr&> g_fieldDefinitionsSourceSlot(u"Field definitions are not available.");

}  // namespace

FieldDefinitionsMaker SetFieldDefinitionsMaker(FieldDefinitionsMaker maker) { return g_fieldDefinitionsSourceSlot.Install(maker); }

HRESULT OpenFieldDefinitions(const CRemApiLinkXPtr& link, IFieldDefinitions** definitions) {
  return g_fieldDefinitionsSourceSlot.Make(link, definitions);
}

}  // namespace Global
