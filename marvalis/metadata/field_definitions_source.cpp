#include "metadata/field_definitions_source.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<IFieldDefinitions, const CRemApiLinkXPtr&> g_slot(u"Field definitions are not available.");

}  // namespace

FieldDefinitionsMaker SetFieldDefinitionsMaker(FieldDefinitionsMaker maker) { return g_slot.Install(maker); }

HRESULT OpenFieldDefinitions(const CRemApiLinkXPtr& link, IFieldDefinitions** definitions) {
  return g_slot.Make(link, definitions);
}

}  // namespace Global
