// Two parts a described class may have, each answered by an entry of its class description:
// - CFreeThreadedMarshalerPart, the free-threaded marshaler aggregated in the object (the IMarshal
//   entry, KxMapAggregate<IMarshal, CFreeThreadedMarshalerPart>), made by the class's
//   FinalConstruct; until then the entry answers E_NOINTERFACE;
// - CExtensionsAggregator, the extension objects of an extensible entity or factory (the blind
//   last entry of its map, KxMapBlind<CExtensionsAggregator>): asked in their order for any
//   interface the map does not answer; the first that answers wins. Its late entries
//   (LateEntries, named to the object's XMultiDualImpl by the extensible levels) make the
//   extensions' late-bound members the object's, after its own.
// The aggregator's lists are guarded: extensions may be attached while other threads ask the
// object for interfaces or names.
#pragma once

#include <atomic>
#include <shared_mutex>
#include <vector>

#include "framework/extension_dispatch.h"

#include "kx/com/comptr.h"
#include "kx/com/ocidl.h"
#include "kx/oaidl.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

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
  // Appends an extension object (counted); a null object is refused with E_POINTER.
  HRESULT AggregateExtension(IUnknown* extension);
  size_t ExtensionCount() const;
  // S_OK with the first extension's answer, else S_FALSE and a null pointer.
  HRESULT KxBlindQuery(REFIID iid, void** out);
  // The extensions' late-bound members, for the object's XMultiDualImpl::SetLateEntries.
  CExtensionDispatch& LateEntries() { return dispatch_; }

  // Creates the extension objects that the providers of the link's extension registry name for
  // the table (their entity or, with forFactory, their factory extensions): each is created as an
  // in-process class registered on this machine, aggregated with `outer` as its outer object,
  // initialised with the key and the link's extension service provider, kept, and its IDispatch
  // registered with the late entries. A class that cannot be created is skipped; an unparsable
  // class id or a failing initialisation ends the attachment with that failure. Without a loaded
  // registry nothing is attached (S_FALSE). The extensions are attached once: a later call (an
  // object bound again) attaches nothing and answers S_FALSE.
  HRESULT AttachExtensions(IUnknown* outer, const CRemApiLinkXPtr& link, const CBstr& table, bool forFactory,
                           const VARIANT& key);

  // The extensions' say on a field put, before the entity's own setter (extension_field_hooks.cpp):
  // each extension that has a field hook (IEntityExtensionFieldHook) is called in turn with the
  // put and the extension service provider of a copy of the link (null when none can be made).
  // The first hook that answers 1001 ends the round: `answered` is set and its HRESULT returned.
  // Otherwise S_OK, with `replacement` (cleared first) holding the value the last successful hook
  // offered instead of the caller's, or VT_EMPTY when none offered one (VT_EMPTY and VT_NULL
  // offer nothing). Runs without any lock of the entity.
  HRESULT RunPutFieldHooks(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link,
                           bool& answered, VARIANT& replacement) const;

 private:
  IUnknown* ExtensionAt(size_t index) const;

  mutable std::shared_mutex lock_;
  std::vector<CComPtr<IUnknown>> extensions_;
  CExtensionDispatch dispatch_;
  std::atomic<bool> attached_{false};
};
