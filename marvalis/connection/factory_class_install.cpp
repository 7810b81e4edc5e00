/*
 * Registers the creators of a table of built factory classes, and takes them out again.
 * Installation checks the whole table before it registers the first creator, so a refused entry
 * leaves the registrations untouched. A refusal becomes an E_INVALIDARG error whose text names the
 * class and the problem.
 */
#include "connection/factory_class_install.h"

#include "connection/factory_slot_table.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/cbstr.h"

namespace Global {

namespace {

HRESULT Refused(const KxBuiltFactoryClass& entry, const WCHAR* problem) {
  return RefuseBuiltEntry(u"The built factory class", entry.factoryClass, problem);
}

}  // namespace

// The problem is appended without a separator, so it has to bring its own leading space, as in "
// has no creator.".
HRESULT RefuseBuiltEntry(const WCHAR* what, KxFactoryClass factoryClass, const WCHAR* problem) {
  const WCHAR* name = FactoryClassName(factoryClass);
  CBstr text(what);
  text += u" ";
  text += name ? name : u"(no class)";
  text += problem;
  return MakeError(E_INVALIDARG, text.GetString(), GUID_NULL, GUID_NULL);
}

HRESULT InstallFactoryClasses(std::span<const KxBuiltFactoryClass> classes) {
  for (const KxBuiltFactoryClass& entry : classes) {
    if (!FactoryClassName(entry.factoryClass)) return Refused(entry, u" names no factory class.");
    if (!entry.creator) return Refused(entry, u" has no creator.");
    // Catches a row that pairs one class with another's creator, which would otherwise register
    // and then make the wrong factory.
    if (entry.creatorClass != entry.factoryClass) {
      const WCHAR* made = FactoryClassName(entry.creatorClass);
      CBstr problem(u" has the creator of ");
      problem += made ? made : u"another class";
      problem += u".";
      return Refused(entry, problem.GetString());
    }
  }
  for (const KxBuiltFactoryClass& entry : classes) RegisterFactoryCreator(entry.factoryClass, entry.creator);
  return S_OK;
}

void RemoveFactoryClasses(std::span<const KxBuiltFactoryClass> classes) {
  // A creator installed since (a test's own) stays.
  for (const KxBuiltFactoryClass& entry : classes) UnregisterFactoryCreator(entry.factoryClass, entry.creator);
}

}  // namespace Global
