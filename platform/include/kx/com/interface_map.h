// Ordered interface maps: the table QueryInterface walks.
//
//   class CThing : public IThing, public IOther, public CComObjectRootEx<CComMultiThreadModel> {
//    public:
//     BEGIN_COM_MAP(CThing)
//       COM_INTERFACE_ENTRY(IThing)          // first entry: the object's IUnknown identity
//       COM_INTERFACE_ENTRY(IOther)
//       COM_INTERFACE_ENTRY2(IDispatch, IThing)
//       COM_INTERFACE_ENTRY_CHAIN(CBaseLevel)
//       COM_INTERFACE_ENTRY_AGGREGATE(KxIidOf<IMarshal>(), marshaler_)
//       COM_INTERFACE_ENTRY_FUNC_BLIND(0, QueryExtensions)
//     END_COM_MAP()
//   };
//
// A lookup walks the entries from the top and the first entry that answers wins. An entry with an
// interface id answers that id: S_OK ends the lookup, a failure ends it with that failure, S_FALSE
// goes on. Chain and blind entries are asked for every id: S_OK ends the lookup, anything else
// goes on. A request for IUnknown always answers the first entry's pointer, which must therefore
// be a plain entry (or a chain whose map starts with one). Nothing matching gives E_NOINTERFACE,
// and the out-pointer is null after every failure.
//
// The map only decides QueryInterface; the interfaces reachable by late binding are declared
// separately (see kx/dispatch), because some classes differ on purpose.
#pragma once

#include "kx/com/com_base.h"

struct KxComMapEntry {
  bool any;  // asked for every id (chain, blind); otherwise only for `iid`
  IID iid;
  HRESULT (*query)(void* self, REFIID iid, void** out);
  IUnknown* (*identity)(void* self);  // the object's IUnknown when first in the map; no reference
};

namespace kx_com_detail {

// S_OK (answered, reference added), a failure (stop), or S_FALSE (not answered).
HRESULT WalkMap(void* self, const KxComMapEntry* entries, REFIID iid, void** out);
// The full lookup: E_POINTER, E_NOINTERFACE, null out-pointer on failure.
HRESULT QueryMap(void* self, const KxComMapEntry* entries, REFIID iid, void** out);

template <class I>
HRESULT AnswerInterface(I* p, REFIID iid, void** out) {
  if (iid == KxIidOf<IUnknown>())
    *out = static_cast<IUnknown*>(p);
  else
    *out = p;
  p->AddRef();
  return S_OK;
}

// Asks an aggregated object (inner unknown) for an interface; absent object: E_NOINTERFACE.
inline HRESULT Delegate(IUnknown* inner, REFIID iid, void** out) {
  if (!inner) return E_NOINTERFACE;
  return inner->QueryInterface(iid, out);
}

}  // namespace kx_com_detail

#define BEGIN_COM_MAP(x)                                   \
 public:                                                   \
  typedef x _ComMapClass;                                  \
  static const KxComMapEntry* _GetEntries() {              \
    static const KxComMapEntry _entries[] = {

// The interface I, reached through the class's single base I.
#define COM_INTERFACE_ENTRY(I) COM_INTERFACE_ENTRY_IID(KxIidOf<I>(), I)

// The id `iid`, answered by the class's base I.
#define COM_INTERFACE_ENTRY_IID(iidexpr, I)                                                  \
  {false, (iidexpr),                                                                               \
   [](void* self, REFIID iid_, void** out_) -> HRESULT {                                     \
     return kx_com_detail::AnswerInterface(static_cast<I*>(static_cast<_ComMapClass*>(self)), \
                                           iid_, out_);                                      \
   },                                                                                        \
   [](void* self) -> IUnknown* {                                                             \
     return static_cast<IUnknown*>(static_cast<I*>(static_cast<_ComMapClass*>(self)));       \
   }},

// Interface I reached through base I2 where several bases derive from I (IDispatch of duals).
#define COM_INTERFACE_ENTRY2(I, I2) COM_INTERFACE_ENTRY2_IID(KxIidOf<I>(), I, I2)

#define COM_INTERFACE_ENTRY2_IID(iidexpr, I, I2)                                             \
  {false, (iidexpr),                                                                               \
   [](void* self, REFIID iid_, void** out_) -> HRESULT {                                     \
     return kx_com_detail::AnswerInterface(                                                  \
         static_cast<I*>(static_cast<I2*>(static_cast<_ComMapClass*>(self))), iid_, out_);   \
   },                                                                                        \
   [](void* self) -> IUnknown* {                                                             \
     return static_cast<IUnknown*>(static_cast<I*>(static_cast<I2*>(static_cast<_ComMapClass*>(self)))); \
   }},

// The map of a base level of this class, asked at this position.
#define COM_INTERFACE_ENTRY_CHAIN(classname)                                                  \
  {true, GUID_NULL,                                                                          \
   [](void* self, REFIID iid_, void** out_) -> HRESULT {                                     \
     classname* base_ = static_cast<_ComMapClass*>(self);                                    \
     return kx_com_detail::WalkMap(static_cast<void*>(base_), classname::_GetEntries(), iid_, out_); \
   },                                                                                        \
   [](void* self) -> IUnknown* {                                                             \
     classname* base_ = static_cast<_ComMapClass*>(self);                                    \
     return base_->classname::_KxIdentity();                                                 \
   }},

// `iid` is answered by an aggregated object whose inner unknown is the member `punk`.
#define COM_INTERFACE_ENTRY_AGGREGATE(iidexpr, punk)                                          \
  {false, (iidexpr),                                                                               \
   [](void* self, REFIID iid_, void** out_) -> HRESULT {                                     \
     return kx_com_detail::Delegate(static_cast<_ComMapClass*>(self)->punk, iid_, out_);     \
   },                                                                                        \
   nullptr},

// Every id is offered to the aggregated object `punk`.
#define COM_INTERFACE_ENTRY_AGGREGATE_BLIND(punk)                                             \
  {true, GUID_NULL,                                                                          \
   [](void* self, REFIID iid_, void** out_) -> HRESULT {                                     \
     return kx_com_detail::Delegate(static_cast<_ComMapClass*>(self)->punk, iid_, out_);     \
   },                                                                                        \
   nullptr},

// `iid` answered by the static member function func(void* self, REFIID, void** out, DWORD_PTR dw),
// where self is this class; S_FALSE goes on with the next entry.
#define COM_INTERFACE_ENTRY_FUNC(iidexpr, dw, func)                                           \
  {false, (iidexpr),                                                                               \
   [](void* self, REFIID iid_, void** out_) -> HRESULT {                                     \
     return _ComMapClass::func(self, iid_, out_, (DWORD_PTR)(dw));                           \
   },                                                                                        \
   nullptr},

// Every id offered to func (for example the extension objects of an extensible class).
#define COM_INTERFACE_ENTRY_FUNC_BLIND(dw, func)                                              \
  {true, GUID_NULL,                                                                          \
   [](void* self, REFIID iid_, void** out_) -> HRESULT {                                     \
     return _ComMapClass::func(self, iid_, out_, (DWORD_PTR)(dw));                           \
   },                                                                                        \
   nullptr},

// Refuses `iid` even if a later entry or base map would answer it.
#define COM_INTERFACE_ENTRY_NOINTERFACE(I)                                                    \
  {false, KxIidOf<I>(), [](void*, REFIID, void**) -> HRESULT { return E_NOINTERFACE; }, nullptr},

// Ends the map. Declares IUnknown's members pure, so that the wrapper (CComObject and the others)
// gives the single implementation for every interface of the class.
#define END_COM_MAP()                                                                         \
  {false, GUID_NULL, nullptr, nullptr}                                                                \
  }                                                                                          \
  ;                                                                                          \
  return _entries;                                                                           \
  }                                                                                          \
  HRESULT _InternalQueryInterface(REFIID iid_, void** out_) {                                 \
    return kx_com_detail::QueryMap(static_cast<void*>(this), _GetEntries(), iid_, out_);      \
  }                                                                                          \
  IUnknown* _KxIdentity() { return _GetEntries()[0].identity ? _GetEntries()[0].identity(static_cast<void*>(this)) : nullptr; } \
  IUnknown* GetUnknown() { return _KxIdentity(); }                                           \
  virtual ULONG AddRef() = 0;                                                                \
  virtual ULONG Release() = 0;                                                               \
  virtual HRESULT QueryInterface(REFIID, void**) = 0;
