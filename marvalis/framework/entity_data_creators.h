// The creators of the entity data objects. The data classes (on CKxBaseField) live in the domain
// folders, above the factory and entity classes that hand their objects out: so a factory class
// cannot name its entity's data class, and each domain folder registers the creator of its data
// classes by entity type code instead (RegisterEntityDataCreator). A class whose data class is
// registered names KxRegisteredEntityData<u"CDataClass"> where it would name the class; its data
// objects are then made through the creator of the type code of the factory's table.
//
// Until a type's creator is registered, making its data object fails with E_NOTIMPL "<data
// class> is not available." and error information, so no object only looks like an entity.
//
// Threads: registering, removing and making may run on any thread at once; a creator is called
// without any lock of the registry held.
#pragma once

#include <cstddef>
#include <type_traits>

#include "kx/windows.h"
#include "runtime/com/ref_ptr.h"

class CKxBaseField;
class CObjectTypeInfo;

namespace Global {

// Makes a new, empty data object for the type's descriptor into `data` (which it replaces). The
// descriptor lives as long as the module; the object keeps it.
typedef HRESULT (*EntityDataCreator)(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data);

// Registers the creator of the data objects of an entity type code (null removes it). Returns the
// one registered before.
EntityDataCreator RegisterEntityDataCreator(LONG typeCode, EntityDataCreator creator);
// Removes the creator of a type code while it is still `creator`; false (and nothing changed)
// when another one is registered.
bool UnregisterEntityDataCreator(LONG typeCode, EntityDataCreator creator);

// Registers the creator of a data class by its name (null removes it), for the classes whose
// objects serve any type code (the extension-defined kinds, whose codes are the server's): asked
// when the type code has no creator of its own. Returns the one registered before.
EntityDataCreator RegisterNamedEntityDataCreator(const WCHAR* dataClass, EntityDataCreator creator);

// A new data object of the descriptor's type code through its creator, else through the creator of
// the data class's name. E_POINTER for a null descriptor; E_NOTIMPL "<dataClass> is not
// available." while neither has a creator; else the creator's answer, E_POINTER when it succeeds
// without an object. `data` changes only on success.
[[nodiscard]] HRESULT CreateEntityData(const CObjectTypeInfo* type, const WCHAR* dataClass,
                                       RefPtr<CKxBaseField>& data);

}  // namespace Global

// The creator of the data class TData (constructed from the descriptor), for registering:
//   Global::RegisterEntityDataCreator(105, &KxNewEntityData<CKxBaseAnalysisSegment>);
template <class TData>
HRESULT KxNewEntityData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  data = RefPtr<CKxBaseField>(new TData(type));
  return S_OK;
}

// The name of a registered data class, as a template argument.
template <std::size_t N>
struct KxEntityDataName {
  constexpr KxEntityDataName(const char16_t (&name)[N]) {  // NOLINT: converts a literal argument
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
  char16_t text[N];
};

struct KxRegisteredEntityDataTag {};

// Stands for a data class that its domain folder registers: KxRegisteredEntityData<u"CBugData">.
template <KxEntityDataName Name>
struct KxRegisteredEntityData : KxRegisteredEntityDataTag {
  static constexpr const WCHAR* kName = Name.text;
};

template <class TData>
concept KxRegisteredData = std::is_base_of_v<KxRegisteredEntityDataTag, TData>;

// A new data object of class TData for the type; a registered data class's comes from the
// creator of the type's code, an extensible one's (ExtensibleEntityBase<D>) is a COM object of its
// own made by its CreateEmpty.
template <class TData>
HRESULT KxMakeEntityData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  if constexpr (KxRegisteredData<TData>) {
    return Global::CreateEntityData(type, TData::kName, data);
  } else if constexpr (requires { TData::CreateEmpty(type, data); }) {
    return TData::CreateEmpty(type, data);
  } else {
    return KxNewEntityData<TData>(type, data);
  }
}
