// Two parts a described class may have, each answered by an entry of its class description:
// - CFreeThreadedMarshalerPart, the free-threaded marshaler aggregated in the object (the IMarshal
//   entry, KxMapAggregate<IMarshal, CFreeThreadedMarshalerPart>), made by the class's
//   FinalConstruct; until then the entry answers E_NOINTERFACE;
// - CExtensionsAggregator, the extension objects of an extensible entity or factory (the blind
//   last entry of its map, KxMapBlind<CExtensionsAggregator>): asked in their order for any
//   interface the map does not answer; the first that answers wins.
#pragma once

#include <vector>

#include "kx/com/comptr.h"
#include "kx/com/ocidl.h"
#include "kx/oaidl.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;
class XExtensibleDualImpl;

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
  size_t ExtensionCount() const { return extensions_.size(); }
  // S_OK with the first extension's answer, else S_FALSE and a null pointer.
  HRESULT KxBlindQuery(REFIID iid, void** out);

  // Creates the extension objects that the providers of the link's extension registry name for
  // the table (their entity or, with forFactory, their factory extensions): each is created as an
  // in-process class registered on this machine, aggregated with `outer` as its outer object,
  // initialised with the key and the link's extension service provider, kept, and its IDispatch
  // registered with `dispatch` for late binding. A class that cannot be created is skipped; an
  // unparsable class id or a failing initialisation ends the attachment with that failure.
  // Without a loaded registry nothing is attached (S_FALSE).
  HRESULT AttachExtensions(IUnknown* outer, XExtensibleDualImpl& dispatch, const CRemApiLinkXPtr& link,
                           const CBstr& table, bool forFactory, const VARIANT& key);

 private:
  std::vector<CComPtr<IUnknown>> extensions_;
};
