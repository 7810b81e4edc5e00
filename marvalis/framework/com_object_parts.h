// Two parts a described class may have, each answered by an entry of its class description:
// - CFreeThreadedMarshalerPart, the free-threaded marshaler aggregated in the object (the IMarshal
//   entry, KxMapAggregate<IMarshal, CFreeThreadedMarshalerPart>), made by the class's
//   FinalConstruct; until then the entry answers E_NOINTERFACE;
// - the extensions aggregator, the extension objects a project's extensions add to an object,
//   created aggregated under it (the object's controlling unknown is their outer object) and kept
//   in load order for the object's life. It comes in three forms, each loading the classes the
//   providers name for its purpose: CEntityExtensionsAggregator in the public entity objects (whose
//   extensions' late-bound members become the entity's, LateEntries), the
//   CEntityBaseExtensionsAggregator of the extensible entity data objects and the
//   CFactoryExtensionsAggregator of the extensible factories. The blind entry of the object's map
//   (KxMapBlind<CExtensionsAggregator>) offers every id the entries before it leave unanswered to
//   the extensions in load order; the first that answers exactly S_OK wins.
// The aggregator's list is guarded: other threads may ask the object for interfaces or names while
// it is set up. Extensions are called without the guard.
#pragma once

#include <atomic>
#include <shared_mutex>
#include <vector>

#include "framework/extension_dispatch.h"
#include "kx/com/comptr.h"
#include "kx/com/ocidl.h"
#include "kx/oaidl.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/strings/cbstr.h"

class CKxBaseField;
class CProjectExtensions;
class CRemApiLinkXPtr;
struct IExtensionDataProvider;

class CFreeThreadedMarshalerPart {
 public:
  // Makes the marshaler on the object's controlling unknown; call from FinalConstruct.
  HRESULT CreateMarshaler(IUnknown* controlling);
  IUnknown* KxAggregated(const IMarshal*) const { return marshaler_; }

 private:
  CComPtr<IUnknown> marshaler_;
};

class CExtensionsAggregator {
 public:
  typedef std::vector<CComPtr<IUnknown>> ExtensionList;

  CExtensionsAggregator() = default;
  CExtensionsAggregator(const CExtensionsAggregator&) = delete;
  CExtensionsAggregator& operator=(const CExtensionsAggregator&) = delete;
  virtual ~CExtensionsAggregator() = default;

  // ---- the form's operations ---- The controlling unknown of the object that holds the aggregator
  // (not counted): the outer object of its extensions.
  virtual IUnknown* GetOwnerUnknown() = 0;
  // Appends, in the registry's order (its providers by name), the class id of every provider that
  // answers exactly S_OK for the type code through the form's getter. The ids belong to the
  // providers.
  virtual void CollectExtensionClasses(const CProjectExtensions& registry, LONG typeCode,
                                       std::vector<const CLSID*>& classes) = 0;
  // Called once for each extension object right after its creation, before it is kept.
  virtual void OnExtensionCreated(IUnknown*) {}

  // ---- shared ---- Creates the extension objects the registry of the link's project names for the
  // type code, each aggregated under GetOwnerUnknown() and asked for its own unknown, and keeps
  // them in collection order. A class that cannot be created (this machine serves only classes
  // registered in process) is skipped; nothing is reported. Without a loaded registry nothing
  // happens. An object loads once: the calls after the first that found a registry create nothing.
  void LoadExtensions(LONG typeCode, const CRemApiLinkXPtr& link);
  // Asks the extensions in order; the first answer of exactly S_OK is returned with the reference
  // the extension added (for an aggregated extension, one on the owning object). Otherwise S_FALSE
  // and a null pointer (E_POINTER for a null out).
  HRESULT QueryExtensions(REFIID iid, void** out);
  // The blind entry of the object's map.
  HRESULT KxBlindQuery(REFIID iid, void** out) { return QueryExtensions(iid, out); }
  // Replaces the list by a copy of `extensions` (null entries dropped): the old references are
  // given back, the copy takes one on each object. Passing the list the aggregator holds changes
  // nothing. S_OK.
  HRESULT RegisterExtensions(const ExtensionList& extensions);
  size_t ExtensionCount() const;
  // A copy of the list (one more reference on each extension while the copy lives).
  ExtensionList Extensions() const;

  // The extensions' say on a field put, before the entity's own setter (extension_field_hooks.cpp):
  // each extension that has a field hook (IEntityExtensionFieldHook) is called in turn with the put
  // and the extension service provider of a copy of the link (null when none can be made). The
  // first hook that answers 1001 ends the round: `answered` is set and its HRESULT returned.
  // Otherwise S_OK, with `replacement` (cleared first) holding the value the last successful hook
  // offered instead of the caller's, or VT_EMPTY when none offered one (VT_EMPTY and VT_NULL offer
  // nothing). Runs without any lock of the entity.
  HRESULT RunPutFieldHooks(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link,
                           bool& answered, VARIANT& replacement) const;

 protected:
  // The form's getter of IExtensionDataProvider.
  typedef HRESULT (IExtensionDataProvider::*ClassGetter)(LONG typeCode, CLSID** clsid);
  static void CollectWith(const CProjectExtensions& registry, LONG typeCode, ClassGetter getter,
                          std::vector<const CLSID*>& classes);

 private:
  // The extension at `index` with a reference; null past the end.
  CComPtr<IUnknown> ExtensionAt(size_t index) const;

  mutable std::shared_mutex lock_;
  ExtensionList extensions_;
  std::atomic<bool> loaded_{false};
};

// The form in the public entity objects: the classes of GetEntityExtensionClass; each extension's
// IDispatch becomes one of the object's late entries (named to its XMultiDualImpl by the level).
class CEntityExtensionsAggregator : public CExtensionsAggregator {
 public:
  void CollectExtensionClasses(const CProjectExtensions& registry, LONG typeCode,
                               std::vector<const CLSID*>& classes) override;
  void OnExtensionCreated(IUnknown* extension) override;
  // Hands each extension that answers IEntityExtensionInit the extension service provider of the
  // link (null when none can be made) and the services part of the data object; results are not
  // examined and the next extension is still called. E_FAIL, with no extension called, when the
  // data object has no services part; an empty data reference raises the null-reference error.
  HRESULT InitializeExtensions(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data);
  // The extensions' late-bound members, for the object's XMultiDualImpl::SetLateEntries.
  CExtensionDispatch& LateEntries() { return dispatch_; }

 private:
  CExtensionDispatch dispatch_;
};

// The form in the extensible entity data objects: the classes of GetEntityDataExtensionClass.
class CEntityBaseExtensionsAggregator : public CExtensionsAggregator {
 public:
  void CollectExtensionClasses(const CProjectExtensions& registry, LONG typeCode,
                               std::vector<const CLSID*>& classes) override;
  // Tells each extension that answers IEntityExtensionNotify that the data object is being
  // initialised: the link's extension service provider (null when none), each flag VARIANT_TRUE or
  // VARIANT_FALSE and the key copied bitwise. Results are not examined. S_OK.
  HRESULT NotifyExtensions(const CRemApiLinkXPtr& link, bool newItem, bool createdByAddItem, bool ownerVirtual,
                           const VARIANT& itemKey);
};

// The form in the extensible factories: the classes of GetFactoryExtensionClass.
class CFactoryExtensionsAggregator : public CExtensionsAggregator {
 public:
  void CollectExtensionClasses(const CProjectExtensions& registry, LONG typeCode,
                               std::vector<const CLSID*>& classes) override;
  // Hands each extension that answers IFactoryExtensionInit the factory's owner type, owner key
  // (copied bitwise), owner-virtual flag (VARIANT_TRUE for any set flag) and the link's extension
  // service provider (null when none). Results are not examined. S_OK.
  HRESULT InitializeExtensions(LONG ownerType, const VARIANT& ownerKey, bool ownerVirtual, const CRemApiLinkXPtr& link);
};
