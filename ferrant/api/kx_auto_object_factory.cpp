/*
 * Writes and removes the registry entries of the module's classes, adding versioned ProgIDs to the
 * platform's own keys. A factory gathers its class's names, id and version suffix once, at
 * construction, and UpdateRegistry uses them in either direction, raising on failure.
 * KxUpdateServerRegistry walks the factories in order, for the machine or the current user, and
 * turns an exception into E_FAIL; the first failure ends the walk.
 */
#include "api/kx_auto_object_factory.h"

#include <functional>

#include "kx/com/module.h"
#include "kx/registry.h"
#include "support/logger.h"
#include "support/transport_error.h"

// The entry is kept by reference and the table as a span, so both must outlive the factory; the
// two names are copied.
TKxAutoObjectFactory::TKxAutoObjectFactory(const _ATL_OBJMAP_ENTRY& entry, std::u16string_view serverName,
                                           std::u16string_view className, std::span<const TLegacyProgIdRow> table)
    : entry_(entry), table_(table) {
  item_.ServerName.assign(serverName);
  item_.ClassName.assign(className);
  item_.ClassId = *entry.pclsid;
  // The registration function, its result and each of its strings may be null; the matching item
  // fields then stay empty.
  const KxClassRegistration* registration = entry.pfnGetRegistration ? entry.pfnGetRegistration() : nullptr;
  if (registration) {
    if (registration->progId) item_.ProgId = registration->progId;
    if (registration->description) item_.Description = registration->description;
  }
  item_.VersionSuffix = VersionForServer(serverName, table_);
}

// The all-null second element ends the one-class map, since the map functions get no length. The
// map is rebuilt on each call from the entry the factory refers to.
void TKxAutoObjectFactory::UpdateRegistry(bool registering, HMODULE module, const GUID* libid) const {
  // The platform's registration of this one class: a map of its entry alone.
  const _ATL_OBJMAP_ENTRY single[] = {entry_, {nullptr, nullptr, nullptr, nullptr}};
  if (registering) {
    if (FAILED(KxRegisterObjectMap(single, module, libid, false)))
      throw ETransportError(u"The class " + item_.ClassName + u" cannot be registered.");
    RegisterVersionedProgIDs(item_, table_);
  } else {
    UnregisterVersionedProgIDs(item_, table_);
    if (FAILED(KxUnregisterObjectMap(single, libid, false)))
      throw ETransportError(u"The class " + item_.ClassName + u" cannot be unregistered.");
  }
}

namespace {

HRESULT UpdateAll(std::span<const TKxAutoObjectFactory> factories, HMODULE module, const GUID* libid,
                  bool registering) noexcept {
  // Everything must be caught here, because an exception leaving a noexcept function ends the
  // process. Only those derived from std::exception have a text to log.
  try {
    for (const TKxAutoObjectFactory& factory : factories) factory.UpdateRegistry(registering, module, libid);
    return S_OK;
  } catch (const std::exception& error) {
    LogException(registering ? u"Registration failed: " : u"Unregistration failed: ", error);
    return E_FAIL;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

HRESULT KxUpdateServerRegistry(std::span<const TKxAutoObjectFactory> factories, HMODULE module, const GUID* libid,
                               bool registering, bool perUser) noexcept {
  if (!perUser) return UpdateAll(factories, module, libid, registering);
  // Held by reference, so that handing it over allocates nothing in this noexcept function.
  const auto update = [&] { return UpdateAll(factories, module, libid, registering); };
  return KxWithPerUserClasses(std::cref(update));
}
