/*
 * Holds the one maker of field roots that another layer installs and that CreateFieldRoots calls.
 */
#include "metadata/field_roots_source.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

// Constant initialization makes the slot usable even by other static initializers.
constinit CMakerSlot<IFieldRoots, const CRemApiLinkXPtr&> g_fieldRootsSourceSlot(u"Field roots are not available.");

}  // namespace

FieldRootsMaker SetFieldRootsMaker(FieldRootsMaker maker) { return g_fieldRootsSourceSlot.Install(maker); }

HRESULT CreateFieldRoots(const CRemApiLinkXPtr& link, IFieldRoots** roots) { return g_fieldRootsSourceSlot.Make(link, roots); }

}  // namespace Global
