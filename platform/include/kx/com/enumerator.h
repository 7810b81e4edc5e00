// Enumerators over a snapshot: IEnumVARIANT, IEnumConnections, IEnumConnectionPoints (and any
// enumerator interface of the same shape) over a vector of items the enumerator owns.
// Next hands out copies (VARIANTs copied, interfaces referenced); Clone shares the snapshot and
// starts at the same position.
#pragma once

#include <memory>
#include <vector>

#include "kx/com/object.h"
#include "kx/com/ocidl.h"
#include "kx/variant.h"

// Hands out items from a fixed vector through the COM enumerator methods. A copy policy supplies
// copy and destroy for the item type, and the enumerator template uses that pair wherever items
// enter, leave or die. Create copies the caller's items and Adopt takes them over; both end in
// CreateShared, as does Clone. The snapshot is const once shared, so clones read the same items
// while each keeps its own position under its own lock.
struct KxCopyVariant {
  static HRESULT copy(VARIANT* to, const VARIANT* from) {
    // VariantCopy clears its destination first, so uninitialized memory must become VT_EMPTY
    // before the call.
    VariantInit(to);
    return VariantCopy(to, from);
  }
  static void destroy(VARIANT* p) { VariantClear(p); }
};

template <class I>
struct KxCopyInterface {
  static HRESULT copy(I** to, I* const* from) {
    *to = *from;
    if (*to) (*to)->AddRef();
    return S_OK;
  }
  // Nulling the pointer makes a second destroy of the same slot harmless.
  static void destroy(I** p) {
    if (*p) (*p)->Release();
    *p = nullptr;
  }
};

struct KxCopyConnectData {
  static HRESULT copy(CONNECTDATA* to, const CONNECTDATA* from) {
    *to = *from;
    if (to->pUnk) to->pUnk->AddRef();
    return S_OK;
  }
  static void destroy(CONNECTDATA* p) {
    if (p->pUnk) p->pUnk->Release();
    p->pUnk = nullptr;
  }
};

template <class Base, class T, class Copy>
class CComEnumOnVector : public Base, public CComObjectRootEx<CComMultiThreadModel> {
 public:
  // The items, owned: destroyed with the last enumerator that shares them.
  struct Items {
    std::vector<T> items;
    Items() = default;
    // The items are raw values with no destructors of their own, so a copied Items would release
    // each of them twice.
    Items(const Items&) = delete;
    Items& operator=(const Items&) = delete;
    ~Items() {
      for (T& item : items) Copy::destroy(&item);
    }
  };

  BEGIN_COM_MAP(CComEnumOnVector)
    COM_INTERFACE_ENTRY_IID(KxIidOf<Base>(), Base)
  END_COM_MAP()

  void Init(std::shared_ptr<const Items> items, size_t position = 0) {
    // Next and Skip dereference items_ without a check, so a snapshot must be set before either is
    // called.
    items_ = std::move(items);
    pos_ = position;
  }

  // Copies `count` items from `source` (the caller keeps its own) into a new enumerator.
  static HRESULT Create(const T* source, size_t count, Base** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      auto items = std::make_shared<Items>();
      items->items.reserve(count);
      for (size_t i = 0; i < count; ++i) {
        T item;
        HRESULT hr = Copy::copy(&item, &source[i]);
        // Leaving here drops the shared_ptr, and ~Items destroys the copies made so far.
        if (FAILED(hr)) return hr;
        items->items.push_back(item);  // cannot throw: reserved
      }
      return CreateShared(std::move(items), 0, out);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  // Takes the items over (no copies).
  static HRESULT Adopt(std::vector<T>&& owned, Base** out) {
    std::shared_ptr<Items> items;
    try {
      items = std::make_shared<Items>();
    } catch (const std::bad_alloc&) {
      // Nothing has been moved yet, so the items are still in `owned` and must be destroyed here:
      // Adopt consumes them even on failure.
      for (T& item : owned) Copy::destroy(&item);
      return E_OUTOFMEMORY;
    }
    // From here ~Items cleans up, including on the E_POINTER return below.
    items->items = std::move(owned);
    if (!out) return E_POINTER;
    *out = nullptr;
    return CreateShared(std::move(items), 0, out);
  }

  HRESULT Next(ULONG count, T* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    // A null fetched is accepted for a count of 0 or 1, where the HRESULT alone tells how many
    // items were delivered.
    if (!out || (count > 1 && !fetched)) return E_POINTER;
    ObjectLock lock(this);
    const std::vector<T>& v = items_->items;
    ULONG n = 0;
    while (n < count && pos_ < v.size()) {
      HRESULT hr = Copy::copy(&out[n], &v[pos_]);
      if (FAILED(hr)) {
        for (ULONG i = 0; i < n; ++i) Copy::destroy(&out[i]);
        return hr;
      }
      ++n;
      ++pos_;
    }
    if (fetched) *fetched = n;
    // With 5 items at position 3, Next(4) delivers 2 and returns S_FALSE; a count of 0 returns
    // S_OK.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    ObjectLock lock(this);
    size_t left = items_->items.size() - pos_;
    // Comparing with the remainder avoids overflow in pos_ + count and keeps pos_ within the size.
    // With 5 items at position 3, Skip(2) reaches 5 with S_OK, while Skip(3) stops at 5 with
    // S_FALSE.
    if (count > left) {
      pos_ = items_->items.size();
      return S_FALSE;
    }
    pos_ += count;
    return S_OK;
  }
  HRESULT Reset() override {
    ObjectLock lock(this);
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(Base** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    ObjectLock lock(this);
    return CreateShared(items_, pos_, out);
  }

 private:
  static HRESULT CreateShared(std::shared_ptr<const Items> items, size_t position, Base** out) {
    return KxCreate<CComEnumOnVector>(out, std::move(items), position);
  }

  std::shared_ptr<const Items> items_;
  size_t pos_ = 0;
};

typedef CComEnumOnVector<IEnumVARIANT, VARIANT, KxCopyVariant> CComEnumVariant;
typedef CComEnumOnVector<IEnumConnections, CONNECTDATA, KxCopyConnectData> CComEnumConnections;
typedef CComEnumOnVector<IEnumConnectionPoints, IConnectionPoint*, KxCopyInterface<IConnectionPoint>> CComEnumConnectionPoints;

// An IEnumVARIANT over copies of `items`.
inline HRESULT KxCreateEnumVariant(const std::vector<VARIANT>& items, IEnumVARIANT** out) {
  return CComEnumVariant::Create(items.data(), items.size(), out);
}
