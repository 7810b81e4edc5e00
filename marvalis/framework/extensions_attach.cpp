// Loading, starting and notifying the extension objects of an entity, entity data object or
// factory.
#include <mutex>

#include "connection/project_extensions.h"
#include "connection/server_link.h"
#include "framework/com_object_parts.h"
#include "framework/kx_base_field.h"
#include "framework_extensions.h"
#include "framework_seams.h"
#include "kx/com/activation.h"
#include "kx/errorinfo.h"
#include "framework/extension_service_provider.h"
#include "metadata_extension_services.h"

namespace {

// VARIANT_TRUE is -1, not 1, so a plain cast of the bool would not compare equal to it.
VARIANT_BOOL Flag(bool set) { return set ? VARIANT_TRUE : VARIANT_FALSE; }

// The interface I of each extension in list order, called with `call`; an extension without it is
// passed over.
template <class I, class F>
void ForEachAnswering(const CExtensionsAggregator::ExtensionList& extensions, F&& call) {
  for (const CComPtr<IUnknown>& extension : extensions) {
    if (!extension) continue;
    CComPtr<I> face;
    // The interface is released at the end of each round, so an extension pointer must not be kept
    // by the callback without its own reference.
    if (FAILED(extension->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&face))) || !face) continue;
    call(face.p);
  }
}

}  // namespace

// Puts the same question to each provider object in registry order; the getter, a pointer to
// member, selects which kind of extension class is asked for. The class id pointers are collected
// as handed out, not copied, so they must stay valid until LoadExtensions has created the objects.
void CExtensionsAggregator::CollectWith(const CProjectExtensions& registry, LONG typeCode, ClassGetter getter,
                                        std::vector<const CLSID*>& classes) {
  for (const CComPtr<IUnknown>& object : registry.ProviderObjects()) {
    CComPtr<IExtensionDataProvider> provider;
    if (!object ||
        FAILED(object->QueryInterface(KxIidOf<IExtensionDataProvider>(), reinterpret_cast<void**>(&provider))) ||
        !provider)
      continue;
    CLSID* clsid = nullptr;
    // Only S_OK counts as an answer: S_FALSE is also a success code, but a provider returning it
    // adds no class.
    if ((provider.p->*getter)(typeCode, &clsid) == S_OK && clsid) classes.push_back(clsid);
  }
}

// Fills the extension list at most once per object: the virtual CollectExtensionClasses chooses
// the classes, and each is created as an aggregate of the owner. The resulting list order is the
// order in which extensions are later called.
void CExtensionsAggregator::LoadExtensions(LONG typeCode, const CRemApiLinkXPtr& link) {
  CProjectExtensions* registry = link.GetExtensions();
  // Tested before the flag is set, so a link without a registry does not use up the single load
  // and a later call can still do it.
  if (!registry) return;
  // The exchange tests and sets in one step, so of several callers only one goes on to create the
  // extensions.
  if (loaded_.exchange(true)) return;
  std::vector<const CLSID*> classes;
  CollectExtensionClasses(*registry, typeCode, classes);
  IUnknown* owner = GetOwnerUnknown();
  if (!owner) return;
  for (const CLSID* clsid : classes) {
    // Aggregated: the object's own (non-delegating) unknown is what keeps it alive.
    CComPtr<IUnknown> extension;
    // COM requires IID_IUnknown when an outer object is given. A class that cannot be created is
    // skipped and the remaining ones still load.
    if (FAILED(CoCreateInstance(
            *clsid, owner, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
            IID_IUnknown, reinterpret_cast<void**>(&extension))) ||
        !extension)
      continue;
    OnExtensionCreated(extension);
    // The lock is taken only for the append: creating an extension and OnExtensionCreated run
    // outside code that may call back into this object.
    std::unique_lock<std::shared_mutex> guard(lock_);
    extensions_.push_back(extension);
  }
}

// The three overrides differ only in the getter, so a provider can name different classes for the
// entity, its data object and its factory under one type code.
void CEntityExtensionsAggregator::CollectExtensionClasses(const CProjectExtensions& registry, LONG typeCode,
                                                          std::vector<const CLSID*>& classes) {
  CollectWith(registry, typeCode, &IExtensionDataProvider::GetEntityExtensionClass, classes);
}

void CEntityBaseExtensionsAggregator::CollectExtensionClasses(const CProjectExtensions& registry, LONG typeCode,
                                                              std::vector<const CLSID*>& classes) {
  CollectWith(registry, typeCode, &IExtensionDataProvider::GetEntityDataExtensionClass, classes);
}

void CFactoryExtensionsAggregator::CollectExtensionClasses(const CProjectExtensions& registry, LONG typeCode,
                                                           std::vector<const CLSID*>& classes) {
  CollectWith(registry, typeCode, &IExtensionDataProvider::GetFactoryExtensionClass, classes);
}

// An extension without IDispatch gets no late entry but stays in the list, so it is still started
// through its other interfaces.
void CEntityExtensionsAggregator::OnExtensionCreated(IUnknown* extension) {
  // An interface asked of the aggregated object counts on the owning object: it is given back at
  // once, and the late entry keeps the object's own unknown instead.
  IDispatch* late = nullptr;
  if (FAILED(extension->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&late))) || !late) return;
  // Must come before the Release below: the entry takes its own reference on the extension, which
  // keeps the uncounted dispatch pointer usable.
  dispatch_.AddExtensionInterface(late, extension);
  late->Release();
}

// Starts the entity's extensions with the services part of its data object. The data object must
// have one: the default GetEntityServices answers E_NOINTERFACE, which ends here as E_FAIL before
// any extension is called.
HRESULT CEntityExtensionsAggregator::InitializeExtensions(const CRemApiLinkXPtr& link,
                                                          const RefPtr<CKxBaseField>& data) {
  CComPtr<IExtensionServiceProvider> provider = Global::ExtensionServiceProviderOf(link);
  CComPtr<IKxBaseFieldServices> services;
  if (FAILED(data->GetEntityServices(&services)) || !services) return E_FAIL;
  ForEachAnswering<IEntityExtensionInit>(Extensions(), [&](IEntityExtensionInit* extension) {
    // The result is dropped on purpose, so one extension that fails to start does not keep the
    // others from starting.
    static_cast<void>(extension->Initialize(provider, services));
  });
  return S_OK;
}

// Unlike InitializeExtensions, this passes no services part, only the flags and the key. The
// extensions' answers are ignored and the result is S_OK even with an empty list.
HRESULT CEntityBaseExtensionsAggregator::NotifyExtensions(const CRemApiLinkXPtr& link, bool newItem,
                                                          bool createdByAddItem, bool ownerVirtual,
                                                          const VARIANT& itemKey) {
  CComPtr<IExtensionServiceProvider> provider = Global::ExtensionServiceProviderOf(link);
  ForEachAnswering<IEntityExtensionNotify>(Extensions(), [&](IEntityExtensionNotify* extension) {
    static_cast<void>(
        extension->OnEntityInitialize(provider, Flag(newItem), Flag(createdByAddItem), Flag(ownerVirtual), itemKey));
  });
  return S_OK;
}

// A factory has no data object, so its extensions are told the owner's type, key and virtual flag
// instead. The provider may be null, which extensions have to expect.
HRESULT CFactoryExtensionsAggregator::InitializeExtensions(LONG ownerType, const VARIANT& ownerKey, bool ownerVirtual,
                                                           const CRemApiLinkXPtr& link) {
  CComPtr<IExtensionServiceProvider> provider = Global::ExtensionServiceProviderOf(link);
  ForEachAnswering<IFactoryExtensionInit>(Extensions(), [&](IFactoryExtensionInit* extension) {
    static_cast<void>(extension->Initialize(ownerType, ownerKey, Flag(ownerVirtual), provider));
  });
  return S_OK;
}
