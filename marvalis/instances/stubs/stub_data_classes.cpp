// The ten extensible data classes: the level templates instantiated once for the five entity data
// classes they stand on, the named classes' own kinds and the creators of all ten.
#include "instances/stubs/stub_data_classes.h"

#include "framework/entity_data_creators.h"
#include "instances/stubs/keyed_stub_templates_impl.h"
#include "metadata/object_type_manager.h"

// An explicit instantiation emits the members of the template it names but not those of its base
// classes, so each level a data class stands on has a line of its own. CKxBaseTreeField takes
// five, from the field level up to the tree level; a level left out could leave its members
// undefined at link time.
template class KxBaseFieldStubTemplate<CKxBaseField>;
template class KxBaseFieldStubTemplate<CKxBaseSimpleKeyField>;
template class KxBaseSimpleKeyFieldStubTemplate<CKxBaseSimpleKeyField>;
template class KxBaseFieldStubTemplate<CKxBaseDependentField>;
template class KxBaseSimpleKeyFieldStubTemplate<CKxBaseDependentField>;
template class KxBaseOwnedFieldStubTemplate<CKxBaseDependentField>;
template class KxBaseDependentFieldStubTemplate<CKxBaseDependentField>;
template class KxBaseFieldStubTemplate<CKxBaseChildField>;
template class KxBaseSimpleKeyFieldStubTemplate<CKxBaseChildField>;
template class KxBaseOwnedFieldStubTemplate<CKxBaseChildField>;
template class KxBaseChildFieldStubTemplate<CKxBaseChildField>;
template class KxBaseFieldStubTemplate<CKxBaseTreeField>;
template class KxBaseSimpleKeyFieldStubTemplate<CKxBaseTreeField>;
template class KxBaseOwnedFieldStubTemplate<CKxBaseTreeField>;
template class KxBaseChildFieldStubTemplate<CKxBaseTreeField>;
template class KxBaseTreeFieldStubTemplate<CKxBaseTreeField>;

// The local static is built on the first call, once even when threads race, and lives until the
// program ends. Constructors can therefore pass its address on without owning it.
const CObjectTypeInfo& KxStubDefaultType() {
  static const CObjectTypeInfo type(0, u"", u"", 30, 3, GUID_NULL, u"", u"", 0, u"", false);
  return type;
}

namespace {

// Looks the code up on every call, so an object made before its code is registered gets the
// default descriptor and one made afterwards gets the registered one. The result is never null.
const CObjectTypeInfo* RegisteredOrDefault(LONG typeCode) {
  const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTypeCode(typeCode);
  return type ? type : &KxStubDefaultType();
}

// Each instantiation is a plain function that fits the creator column of the table below. It turns
// a failed allocation into an HRESULT; other exceptions pass through.
template <class TData>
HRESULT CreateStubData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data) {
  try {
    return TData::CreateEmpty(type, data);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

struct NamedCreator {
  const WCHAR* name;
  Global::EntityDataCreator creator;
};

// Registration and removal both walk this table, so a row added here takes part in both.
const NamedCreator kCreators[] = {
    {u"KxBaseFieldStub", &CreateStubData<ExtensibleFieldStubData>},
    {u"KxBaseSimpleKeyFieldStub", &CreateStubData<ExtensibleSimpleKeyFieldStubData>},
    {u"KxBaseDependentFieldStub", &CreateStubData<ExtensibleDependentFieldStubData>},
    {u"KxBaseChildFieldStub", &CreateStubData<ExtensibleChildFieldStubData>},
    {u"KxBaseTreeFieldStub", &CreateStubData<ExtensibleTreeFieldStubData>},
    {u"CKxBaseApplicationEntity", &CreateStubData<ExtensibleApplicationEntityData>},
    {u"CKxBaseChangeEntity", &CreateStubData<ExtensibleChangeEntityData>},
    {u"CKxBaseApplicationConfiguration", &CreateStubData<ExtensibleApplicationConfigurationData>},
    {u"CKxBaseApplicationImpact", &CreateStubData<ExtensibleApplicationImpactData>},
    {u"CKxBaseBlueprintEntity", &CreateStubData<ExtensibleBlueprintEntityData>},
};

}  // namespace

// The constructors are defined here because RegisteredOrDefault is local to this file. kTypeCode
// resolves in the class being defined: CKxBaseChangeEntity looks up 44.
#define KX_NAMED_FIELD_STUB_BODY(Class) \
  Class::Class() : KxBaseFieldStub(RegisteredOrDefault(kTypeCode)) {}
KX_NAMED_FIELD_STUB_BODY(CKxBaseApplicationEntity)
KX_NAMED_FIELD_STUB_BODY(CKxBaseChangeEntity)
KX_NAMED_FIELD_STUB_BODY(CKxBaseApplicationConfiguration)
KX_NAMED_FIELD_STUB_BODY(CKxBaseApplicationImpact)
KX_NAMED_FIELD_STUB_BODY(CKxBaseBlueprintEntity)
#undef KX_NAMED_FIELD_STUB_BODY

REFIID KxBaseSimpleKeyFieldStub::EntityInterfaceId() const { return KxIidOf<ISimpleKeyFieldStub>(); }
REFIID KxBaseDependentFieldStub::EntityInterfaceId() const { return KxIidOf<IDependentFieldStub>(); }
REFIID KxBaseChildFieldStub::EntityInterfaceId() const { return KxIidOf<IChildFieldStub>(); }
REFIID KxBaseTreeFieldStub::EntityInterfaceId() const { return KxIidOf<ITreeFieldStub>(); }

namespace Global {

void RegisterStubEntityDataCreators() {
  for (const NamedCreator& named : kCreators) RegisterNamedEntityDataCreator(named.name, named.creator);
}

// Removal is a registration of a null creator under the same name.
void RemoveStubEntityDataCreators() {
  for (const NamedCreator& named : kCreators) RegisterNamedEntityDataCreator(named.name, nullptr);
}

}  // namespace Global
