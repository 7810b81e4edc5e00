/*
 * Both functions share one slot for the getter; the link and type name pass through it unchanged,
 * so interpreting the name is left entirely to the installed getter.
 */
#include "connection/factory_by_type_name.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

constinit CMakerSlot<IDispatch, const CRemApiLinkXPtr&, const WCHAR*> g_factoryByTypeNameSlot(
    u"The factories of the entity kinds are not available.");

}  // namespace

FactoryByTypeNameGetter SetFactoryByTypeNameGetter(FactoryByTypeNameGetter getter) { return g_factoryByTypeNameSlot.Install(getter); }

HRESULT GetFactoryByTypeName(const CRemApiLinkXPtr& link, const WCHAR* typeName, IDispatch** factory) {
  return g_factoryByTypeNameSlot.Make(link, typeName, factory);
}

}  // namespace Global
