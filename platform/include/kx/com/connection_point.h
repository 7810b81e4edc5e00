// Connection points: the outgoing interfaces of an object and the sinks advised on them.
//
//   class CSource : public IConnectionPointContainerImpl<CSource>,
//                   public IConnectionPointImpl<CSource, &DIID__DIThingEvents>, ... {
//     BEGIN_COM_MAP(CSource) ... COM_INTERFACE_ENTRY(IConnectionPointContainer) END_COM_MAP()
//     BEGIN_CONNECTION_POINT_MAP(CSource)
//       CONNECTION_POINT_ENTRY(DIID__DIThingEvents)     // FindConnectionPoint/Enum order
//     END_CONNECTION_POINT_MAP()
//   };
//
// A point keeps its sinks in slots (CComDynamicUnkArray): the cookie is the 1-based slot, a
// removed sink leaves a free slot that a later Advise reuses. Advise asks the sink for the
// point's interface (CONNECT_E_CANNOTCONNECT when it lacks it); Unadvise of a free or unknown
// cookie answers CONNECT_E_NOCONNECTION. Advise, Unadvise and EnumConnections take the lock of
// the sink list: by default the owner's lock; a point declared with KxPointListLock
// (IConnectionPointImpl<CSource, &DIID_..., KxPointListLock>) has a small lock of its own instead,
// for events fired on threads that must never wait for the owner's lock. CONNECTION_POINT_ENTRY
// finds the point whatever its list lock. The point shares the owner's reference count; it
// answers IUnknown and IConnectionPoint itself.
//
// IConnectionPointImplMT<CSource, &DIID_...> is the point for events fired on other threads: its
// sinks live in the process's Global Interface Table (KxGitConnectionPointCore below).
//
// Firing (kx/com/event_firing.h): slot by slot (the lock is taken only to read slot i and
// reference its sink, the call runs outside it, so sinks may unadvise or call back), over a
// referenced snapshot of the list taken at once, or with the whole round under the list's lock
// for events specified that way.
#pragma once

#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "kx/com/comptr.h"
#include "kx/com/ocidl.h"

struct IGlobalInterfaceTable;

// The sink slots of a point. Not locked itself: its owner's lock guards it.
class CComDynamicUnkArray {
 public:
  static constexpr size_t kMaxSinks = 65536;  // beyond it Advise answers CONNECT_E_ADVISELIMIT

  CComDynamicUnkArray() = default;
  CComDynamicUnkArray(const CComDynamicUnkArray&) = delete;
  CComDynamicUnkArray& operator=(const CComDynamicUnkArray&) = delete;

  // Stores the sink (its reference is taken over) in the first free slot; 0 when no slot can be had.
  DWORD Add(IUnknown* sink);
  // Empties the slot of `cookie` and hands its reference back; null when the slot is not in use.
  IUnknown* Remove(DWORD cookie);
  int GetSize() const { return static_cast<int>(slots_.size()); }
  IUnknown* GetAt(int index) const { return index >= 0 && index < GetSize() ? slots_[index] : nullptr; }
  IUnknown* const* begin() const { return slots_.data(); }
  IUnknown* const* end() const { return slots_.data() + slots_.size(); }
  static DWORD GetCookie(int index) { return static_cast<DWORD>(index) + 1; }
  // Hands every reference back and empties the array.
  std::vector<IUnknown*> TakeAll();

 private:
  std::vector<IUnknown*> slots_;
};

// The connection point proper; IConnectionPointImpl binds it to its owner.
class KxConnectionPointCore : public IConnectionPoint {
 public:
  explicit KxConnectionPointCore(const IID& iid) : iid_(iid) {}
  virtual ~KxConnectionPointCore();  // releases every sink still advised
  KxConnectionPointCore(const KxConnectionPointCore&) = delete;
  KxConnectionPointCore& operator=(const KxConnectionPointCore&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return OwnerAddRef(); }
  ULONG Release() override { return OwnerRelease(); }

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** out) override;

  const IID& ConnectionIid() const { return iid_; }

  // For firing. The slot count and slot i, read under the list's lock (slot i referenced; empty
  // for a free slot or an index past the end).
  int SlotCount();
  CComPtr<IUnknown> SinkAt(int index);
  // Every advised sink, referenced, read under the list's lock at once.
  std::vector<CComPtr<IUnknown>> Snapshot();

  // Calls call(sink) slot by slot as described above; call returns false to stop the round.
  template <class F>
  void ForEachSink(F&& call) {
    int count = SlotCount();
    for (int i = 0; i < count; ++i) {
      CComPtr<IUnknown> sink = SinkAt(i);
      if (!sink) continue;
      if (!call(sink.get())) break;
    }
  }
  // The whole round under the list's lock, each sink referenced during its call.
  template <class F>
  void ForEachSinkLocked(F&& call) {
    OwnerLock();
    struct Unlock {
      KxConnectionPointCore* self;
      ~Unlock() { self->OwnerUnlock(); }
    } unlock{this};
    for (int i = 0; i < vec_.GetSize(); ++i) {
      CComPtr<IUnknown> sink = vec_.GetAt(i);
      if (!sink) continue;
      if (!call(sink.get())) break;
    }
  }

  // The slots themselves; only with the list's lock held.
  CComDynamicUnkArray& Sinks() { return vec_; }

 protected:
  virtual ULONG OwnerAddRef() = 0;
  virtual ULONG OwnerRelease() = 0;
  virtual HRESULT OwnerQueryInterface(REFIID iid, void** out) = 0;
  virtual void OwnerLock() = 0;
  virtual void OwnerUnlock() = 0;

 private:
  IID iid_;
  CComDynamicUnkArray vec_;
};

// The lock that guards a point's sink list.
struct KxOwnerListLock {};  // the owner's (re-entrant) lock
struct KxPointListLock {};  // a lock of the point's own, held only while the list is read or changed

// One outgoing interface of T (T derives from it and from CComObjectRootEx).
template <class T, const IID* piid, class ListLock = KxOwnerListLock>
class IConnectionPointImpl {
  static_assert(std::is_same_v<ListLock, KxOwnerListLock> || std::is_same_v<ListLock, KxPointListLock>,
                "ListLock is KxOwnerListLock or KxPointListLock");

 public:
  IConnectionPointImpl() : point_(this) {}

  KxConnectionPointCore* GetConnectionPoint() { return &point_; }
  static const IID& GetConnectionIid() { return *piid; }

 private:
  static constexpr bool kOwnLock = std::is_same_v<ListLock, KxPointListLock>;
  struct NoLock {};

  class Point final : public KxConnectionPointCore {
   public:
    explicit Point(IConnectionPointImpl* impl) : KxConnectionPointCore(*piid), impl_(impl) {}

   protected:
    ULONG OwnerAddRef() override { return Owner()->AddRef(); }
    ULONG OwnerRelease() override { return Owner()->Release(); }
    HRESULT OwnerQueryInterface(REFIID iid, void** out) override { return Owner()->QueryInterface(iid, out); }
    void OwnerLock() override {
      if constexpr (kOwnLock)
        list_lock_.lock();
      else
        Owner()->Lock();
    }
    void OwnerUnlock() override {
      if constexpr (kOwnLock)
        list_lock_.unlock();
      else
        Owner()->Unlock();
    }

   private:
    T* Owner() { return static_cast<T*>(impl_); }
    IConnectionPointImpl* impl_;
    // Never held while a sink runs or while another lock is taken, so it need not be re-entrant.
    [[no_unique_address]] std::conditional_t<kOwnLock, std::mutex, NoLock> list_lock_;
  };

 protected:
  Point point_;
};

// The point of T for `piid`, whatever its list lock (used by CONNECTION_POINT_ENTRY; the
// multi-threaded point below has its own).
template <const IID* piid, class T, class ListLock>
KxConnectionPointCore* KxConnectionPointOf(IConnectionPointImpl<T, piid, ListLock>* impl) {
  return impl->GetConnectionPoint();
}

// A connection point for events fired on any thread. For each sink it keeps a cookie of the
// process's Global Interface Table (kx/com/global_interface_table.h), not the sink pointer, and a
// firing (kx/com/event_firing.h) fetches every sink from the table on the firing thread; a sink is
// never called through the pointer Advise received. The connection cookie is the 1-based entry of
// the cookie array, which starts with 4 entries and doubles when full (0 marks a free entry, which
// a later Advise reuses); past kMaxEntries Advise revokes the new registration and answers
// CONNECT_E_ADVISELIMIT. Unadvise revokes the table cookie after leaving the point's lock, and the
// point's destruction revokes every cookie still held. The point shares its owner's reference
// count and answers IUnknown and IConnectionPoint itself.
class KxGitConnectionPointCore : public IConnectionPoint {
 public:
  static constexpr size_t kMaxEntries = 65536;

  explicit KxGitConnectionPointCore(const IID& iid);
  virtual ~KxGitConnectionPointCore();
  KxGitConnectionPointCore(const KxGitConnectionPointCore&) = delete;
  KxGitConnectionPointCore& operator=(const KxGitConnectionPointCore&) = delete;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return OwnerAddRef(); }
  ULONG Release() override { return OwnerRelease(); }

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  // The advised sinks with their connection cookies; an entry whose sink the table cannot give
  // back on the calling thread is left out.
  HRESULT EnumConnections(IEnumConnections** out) override;

  const IID& ConnectionIid() const { return iid_; }

  // For firing: every advised sink in cookie order, each fetched from the table on the calling
  // thread as the point's interface (entries whose fetch fails are left out). The cookies are read
  // under the point's lock, the sinks fetched outside it.
  std::vector<CComPtr<IUnknown>> FetchSinks();

 protected:
  virtual ULONG OwnerAddRef() = 0;
  virtual ULONG OwnerRelease() = 0;
  virtual HRESULT OwnerQueryInterface(REFIID iid, void** out) = 0;

 private:
  // The used entries as (connection cookie, table cookie), read under the lock.
  std::vector<std::pair<DWORD, DWORD>> UsedEntries();

  IID iid_;
  IGlobalInterfaceTable* table_ = nullptr;  // the process's table; null when it cannot be had
  HRESULT tableResult_ = S_OK;
  std::mutex lock_;  // guards cookies_; never held while a sink or the table calls out
  std::vector<DWORD> cookies_;
  size_t firstFree_ = 0;  // no free entry of cookies_ lies before it
};

// An outgoing interface of T whose sinks live in the Global Interface Table (T derives from it and
// from CComObjectRootEx). The third argument names the sink list the plain point keeps; here its
// entries are table cookies.
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class IConnectionPointImplMT {
  static_assert(std::is_same_v<CDV, CComDynamicUnkArray>, "the sinks of a point are a CComDynamicUnkArray");

 public:
  IConnectionPointImplMT() : point_(this) {}

  KxGitConnectionPointCore* GetConnectionPoint() { return &point_; }
  static const IID& GetConnectionIid() { return *piid; }

 private:
  class Point final : public KxGitConnectionPointCore {
   public:
    explicit Point(IConnectionPointImplMT* impl) : KxGitConnectionPointCore(*piid), impl_(impl) {}

   protected:
    ULONG OwnerAddRef() override { return Owner()->AddRef(); }
    ULONG OwnerRelease() override { return Owner()->Release(); }
    HRESULT OwnerQueryInterface(REFIID iid, void** out) override { return Owner()->QueryInterface(iid, out); }

   private:
    T* Owner() { return static_cast<T*>(impl_); }
    IConnectionPointImplMT* impl_;
  };

 protected:
  Point point_;
};

template <const IID* piid, class T, class CDV>
KxGitConnectionPointCore* KxConnectionPointOf(IConnectionPointImplMT<T, piid, CDV>* impl) {
  return impl->GetConnectionPoint();
}

struct KxConnectionPointEntry {
  IID iid;
  IConnectionPoint* (*point)(void* self);
};

// FindConnectionPoint and EnumConnectionPoints over a class's connection-point map.
HRESULT KxFindConnectionPoint(void* self, const KxConnectionPointEntry* map, REFIID iid, IConnectionPoint** out);
HRESULT KxEnumConnectionPoints(void* self, const KxConnectionPointEntry* map, IEnumConnectionPoints** out);

template <class T>
class IConnectionPointContainerImpl : public IConnectionPointContainer {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override {
    return KxEnumConnectionPoints(static_cast<T*>(this), T::GetConnMap(), out);
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override {
    return KxFindConnectionPoint(static_cast<T*>(this), T::GetConnMap(), iid, out);
  }
};

#define BEGIN_CONNECTION_POINT_MAP(x)                 \
 public:                                              \
  typedef x _CPMapClass;                              \
  static const KxConnectionPointEntry* GetConnMap() { \
    static const KxConnectionPointEntry _cpentries[] = {

#define CONNECTION_POINT_ENTRY(iid)                                                 \
  {(iid), [](void* self) -> IConnectionPoint* {                                     \
     return KxConnectionPointOf<&(iid)>(static_cast<_CPMapClass*>(self));           \
   }},

#define END_CONNECTION_POINT_MAP() \
  {GUID_NULL, nullptr}             \
  }                                \
  ;                                \
  return _cpentries;               \
  }
