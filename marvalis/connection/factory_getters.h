// The factories a server link hands out: one factory object per factory class and project session,
// kept in the factory cache of the link's shared context (slots 0 to 79, and the class-id map for
// the generic stub factories of extension types), and the lookups built on them (by entity type
// code, by table name, by class id; entities by type; the tree managers; the favorite factories).
//
// Factory classes live in the layers above; each registers its creator here when it is built
// (RegisterFactoryCreator). A class without a creator answers E_NOTIMPL with "<class> is not
// available.", so a getter never hands out an object that only looks like a factory.
//
// Threads: the getters may run on any thread at once. The cache is guarded by the context's cache
// lock, which is never held while a factory is created or bound to the project; when two requests
// race, the first factory stored wins and both callers get it (the loser's is released).
// A factory whose binding failed (no project connected) or whose making or binding raised an
// exception (E_UNEXPECTED) is released, not kept, and the failure answered, so the next request
// tries again. The records each creation writes: factory_creating.h.
#pragma once

// KxFactoryClass, generated from the factory-class columns of metadata/builtin_object_types.txt.
#include "connection/kx_factory_class.h"
#include "kx/guid.h"
#include "kx/windows.h"

class CRemApiLinkXPtr;
class CObjectTypeInfo;
class ITestPlanTreeSeam;

namespace Global {

// Creates a new, unbound factory object of one class, one reference for the caller. A stub class's
// object is made without table and with type code 0; its descriptor is given to it afterwards
// through IKxFactoryLinkBinding::SetFieldType (factory_binding.h).
typedef HRESULT (*FactoryCreator)(IDispatch** factory);

// Registers the creator of a factory class (null removes it). Returns the one registered before.
FactoryCreator RegisterFactoryCreator(KxFactoryClass factoryClass, FactoryCreator creator);
// Removes the creator of a factory class while it is still `creator`; false (and nothing changed)
// when another one is registered.
bool UnregisterFactoryCreator(KxFactoryClass factoryClass, FactoryCreator creator);

// The test-lab tree manager is made by its own layer from the test-lab folder factory (null when
// none could be had: its initialisation then fails with 1002 "Failed to initialize Tree
// Manager.") and the link. One reference for the caller. (The test-plan tree manager has its
// seam in tree_manager_seam.h.)
typedef HRESULT (*TestSetTreeManagerMaker)(const CRemApiLinkXPtr& link, IDispatch* folderFactory, IDispatch** manager);
// Installs the maker (null removes it); returns the one installed before.
TestSetTreeManagerMaker SetTestSetTreeManagerMaker(TestSetTreeManagerMaker maker);
// S_OK while a maker is installed; else E_NOTIMPL "The test-lab tree manager is not available."
[[nodiscard]] HRESULT CheckTestSetTreeManagerMaker();
// E_POINTER for a null out; E_NOTIMPL "The test-lab tree manager is not available." without a maker.
[[nodiscard]] HRESULT CreateTestSetTreeManager(const CRemApiLinkXPtr& link, IDispatch* folderFactory,
                                               IDispatch** manager);

}  // namespace Global

// The link-level getters. Every one answers E_POINTER for a null out, sets the out to null first
// and answers the failure unchanged (the creator's, the interface query's or the binding's).
namespace LinkFactories {

// The factory of a slot class, cached in the link's context (the caching getter of every factory
// property). A class without a slot (stubs, favorites) answers E_INVALIDARG.
[[nodiscard]] HRESULT GetFactory(KxFactoryClass factoryClass, const CRemApiLinkXPtr& link, IDispatch** factory);
// The factory that serves an entity type code: the slot class listed for the code, else the
// generic stub factory of the type's descriptor; E_NOTIMPL for a code with neither.
[[nodiscard]] HRESULT GetFactoryByTypeCode(LONG typeCode, const CRemApiLinkXPtr& link, IDispatch** factory);
// The generic stub factory of an extension type's class id, cached by class id; E_NOTIMPL for a
// class id without descriptor (the built-in types have none) or of an unknown factory kind.
[[nodiscard]] HRESULT GetGenericFactory(const CRemApiLinkXPtr& link, REFCLSID entityClsid, IDispatch** factory);
// The factory of a table name (GetFactoryByTypeCode of its type); E_NOTIMPL for an unknown name.
[[nodiscard]] HRESULT GetFactoryByTypeName(IDispatch** factory, const CRemApiLinkXPtr& link, const WCHAR* tableName);
// Whether the object-type registry knows the table name.
bool IsKnownEntityType(const WCHAR* tableName);
// GetFactoryByTypeName in the form of Global::FactoryByTypeNameGetter (factory_by_type_name.h),
// which the module installs so that the layers below reach the factories by table name.
[[nodiscard]] HRESULT FactoryByTypeName(const CRemApiLinkXPtr& link, const WCHAR* typeName, IDispatch** factory);
// The entity of a type code or table name: its factory's Item with the id as VT_I4.
[[nodiscard]] HRESULT GetEntityByTypeCode(IDispatch** entity, const CRemApiLinkXPtr& link, LONG typeCode, LONG id);
[[nodiscard]] HRESULT GetEntityByTypeName(IDispatch** entity, const CRemApiLinkXPtr& link, const WCHAR* tableName,
                                          LONG id);
// The test-plan tree manager's object: 1021 without user session; else the manager made first
// (the seam's "not available" error while its layer is not there), which takes the test-folder
// factory itself. Not cached.
[[nodiscard]] HRESULT GetTreeManager(const CRemApiLinkXPtr& link, IDispatch** manager);
// The same manager as the field reads use it: 1021 without user session, else the seam's answer.
[[nodiscard]] HRESULT GetTreeManager(const CRemApiLinkXPtr& link, ITestPlanTreeSeam** manager);
// The test-lab tree manager: "not available" first while no maker is installed; else the test-lab
// folder factory (its failure returned) handed with the link to the maker. Not cached.
[[nodiscard]] HRESULT GetTestSetTreeManager(const CRemApiLinkXPtr& link, IDispatch** manager);
// A new favorite folder factory or favorite factory on every call, bound to the project.
[[nodiscard]] HRESULT GetFavoriteFolderFactory(const CRemApiLinkXPtr& link, IDispatch** factory);
[[nodiscard]] HRESULT GetFavoriteFactory(const CRemApiLinkXPtr& link, IDispatch** factory);

}  // namespace LinkFactories
