// The building blocks of a class description: what a COM class is made of, as data.
//
// The interface generator writes one description per coclass (KxClass_<Coclass>, from the idl's
// attributes); a template level of a class chain writes its own by hand with the same members:
//
//   struct KxClass_Thing {                       // generated
//     static constexpr const char16_t* kName;    // the coclass name
//     static constexpr const CLSID* kClsid;  static const CLSID& Clsid();
//     static const IID& DefaultInterface();      // GUID_NULL when the coclass names none
//     static const IID& DefaultSource();         // the default event interface; generated only
//     static constexpr const char16_t* kProgId;  // versioned ProgID; null when not registered
//     static const KxClassRegistration* Registration();   // null when not registered
//     static constexpr bool kCreatable, kAggregatable;
//     typedef KxMapEntries<...> Map;             // the class's own interface map entries, in order
//     typedef KxLateBound<...> LateBound;        // dual interfaces registered for late binding
//     typedef KxErrorInfoList<...> ErrorInfo;    // interfaces whose failures carry error information
//   };
//
// kx/com/coclass.h turns a description into the COM map, the late-bound registrations, the
// InterfaceSupportsErrorInfo answer, the registry entries and the object-map row.
#pragma once

#include "kx/com/com_base.h"
#include "kx/oaidl.h"

// What DllRegisterServer writes for a class (see registrar.h); null texts are left out.
struct KxClassRegistration {
  const char16_t* description;               // default value of the class key and the ProgID keys
  const char16_t* progId;                    // versioned, e.g. u"Vendor.Thing.1"
  const char16_t* versionIndependentProgId;  // e.g. u"Vendor.Thing"; gets CurVer = progId
  const char16_t* threadingModel;            // InprocServer32's ThreadingModel, e.g. u"Apartment"
  bool programmable;                         // writes the Programmable key
};

// Interface map entries, asked in the order listed.
template <class... Entries>
struct KxMapEntries {};
// I, answered by the class's single base I.
template <class I>
struct KxMapEntry {};
// I, answered through the part Part (a base of the class deriving from I), where several parts
// derive from I.
template <class I, class Part>
struct KxMapVia {};
// IDispatch, answered by the class's primary dispatch part: its KxPrimaryDispatchPart (the part
// that routes to every late-bound interface) when it has one, else the one interface given.
template <class... Single>
struct KxMapDispatch {};
// I refused with E_NOINTERFACE, even where a level below would answer it.
template <class I>
struct KxMapRefused {};

// I answered by an object aggregated in the class: the part Part (a base of the class) holds its
// inner unknown and gives it with `IUnknown* KxAggregated(const I*)`; while it gives none the
// entry answers E_NOINTERFACE. (For example IMarshal and the free-threaded marshaler.)
template <class I, class Part>
struct KxMapAggregate {};
// Every id offered to the part Part (a base of the class): `HRESULT KxBlindQuery(REFIID, void**)`
// answers S_OK with the interface, or S_FALSE and a null pointer to go on. (For example the
// extension objects of an extensible class, as the last entry of its map.)
template <class Part>
struct KxMapBlind {};

// The dual interfaces registered with the primary dispatch part, in registration order.
template <class... Interfaces>
struct KxLateBound {};

// How a level's error-information list combines with the lists of the levels below it.
enum class KxErrorInfoMode {
  kAdds,  // the union with the levels below
  kOwn,   // a complete list of its own: the levels below are not asked
  kAll,   // S_OK for every interface id
};
template <KxErrorInfoMode Mode, class... Interfaces>
struct KxErrorInfoList {};
