// XMultiDualImpl: the single IDispatch of an object with several dual interfaces. Names are
// resolved by asking the registered interfaces in registration order; the DISPID handed out
// carries the index of the interface that knew the name in its high 16 bits and that
// interface's own DISPID in its low 16 bits, so Invoke goes straight to the right interface.
// Negative (standard) DISPIDs are offered to every interface in turn. An interface routed this
// way therefore needs member DISPIDs below 0x10000: a larger one resolves to a DISPID whose high
// word names another entry.
//
// The entries are parts of the object itself and hold no references. They are registered
// during construction only; afterwards the list is only read, so no lock is needed. The list is
// kept as the parts' offsets from this part in a table shared by every object that registers the
// same parts in the same order (in practice: one table per class), so an object holds one pointer
// to it rather than a list of its own.
//
// An entry registered with its dispatch table (the IDispatchImpl<I> overload, or an explicit
// table) is not asked in turn: the names of all such entries are looked up in one hashed index
// over their tables, shared by every object that registers the same tables in the same order
// and built on the first lookup, so resolving a name costs the same for the first member of
// the first interface and the last member of the last. Entries registered without a table are
// still asked, each at its place in the order.
//
// Parts that join the object after it was built (objects aggregated into it later) are reached
// through its late entries (XLateDispatchEntries), a part of the object named during
// construction: they are asked for a name after all the registered interfaces, and a DISPID whose
// high 16 bits are kFirstLateEntry or more goes to them unchanged. The late entries keep their
// own guarded list; an object without them pays one pointer.
#pragma once

#include "kx/dispatch/dispatch_impl.h"
#include "kx/oaidl.h"

// The late-bound members of parts added to an object after it was built.
class XLateDispatchEntries {
 public:
  // The first high word of the DISPIDs the late entries hand out.
  static constexpr DISPID kFirstLateEntry = 0x4000;
  // DISP_E_UNKNOWNNAME when no late entry knows the name; else the DISPIDs, the member's carrying
  // kFirstLateEntry or more in its high word.
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) = 0;
  // dispid: as GetIDsOfNames handed it out.
  virtual HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excepinfo, UINT* argErr) = 0;

 protected:
  ~XLateDispatchEntries() = default;
};

class XMultiDualImpl : public IDispatch {
 public:
  // A described class's primary dispatch part (kx/com/coclass.h): it answers IDispatch and
  // receives the late-bound registrations of every level.
  typedef XMultiDualImpl KxPrimaryDispatchPart;

  XMultiDualImpl();
  XMultiDualImpl(const XMultiDualImpl&) = delete;
  XMultiDualImpl& operator=(const XMultiDualImpl&) = delete;

  // Appends one of the object's dual interfaces; null is ignored. The order of the calls fixes
  // the entry indexes.
  void AddInterface(IDispatch* entry);
  // Appends an entry that answers names exactly as KxGetIDsOfNamesFromTable(table) does.
  void AddInterface(IDispatch* entry, const KxDispTable& table);
  // Appends a part that gets its late binding from IDispatchImpl, with that part's table.
  template <class I, const IID* piid, const GUID* plibid, WORD wMajor, WORD wMinor>
  void AddInterface(IDispatchImpl<I, piid, plibid, wMajor, wMinor>* part) {
    if (part != nullptr) AddInterface(static_cast<IDispatch*>(part), KxDispTableOf<I>());
  }

  // Names the object's late entries (a part of the object); call during construction.
  void SetLateEntries(XLateDispatchEntries* late) { late_ = late; }

  // The registered interfaces, in entry order: how many, and the dispatch table of one (null for
  // an entry registered without its table).
  size_t InterfaceCount() const;
  const KxDispTable* InterfaceTable(size_t index) const;

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override;
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepinfo, UINT* argErr) override;
  virtual ~XMultiDualImpl();

 private:
  class Layout;  // the shared entry table (x_multi_dual_impl.cpp)
  void Append(IDispatch* entry, const KxDispTable* table);
  IDispatch* EntryAt(size_t index) const;
  HRESULT AskInTurn(size_t from, size_t to, REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids);
  HRESULT OwnIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids);

  const Layout* layout_;  // never null; the empty table before the first entry
  XLateDispatchEntries* late_ = nullptr;
};
