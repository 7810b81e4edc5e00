// CBaseListImpl: the one implementation of every plain list. The items live in a _vector (its own
// lock; a bounds check followed by a removal is not atomic as a whole). Every index at the
// interface is 1-based. The public members run through the internal virtual operations below,
// which a list with its own item rules (the hierarchy list) overrides.
//
// The main dual interface is a parameter because the factory lists build the same members on
// IFactoryList or IHierarchySupportList (both derive from IList); the members are compiled once
// per main interface in base_list_impl.cpp.
//
// A class made of it (CList<T>, CVariantList) adds only its description line and its error
// information answer; the composition comes from the class's coclass.
#pragma once

#include <atomic>

#include "KxAPIOLELib_fwd.h"
#include "connection/kx_base.h"
#include "framework_seams.h"
#include "kx/com/error_info.h"
#include "kx/com/object_root.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/containers/vector.h"

template <class IMain>
class CBaseListOf : public IDispatchImpl<IMain>,
                      public IDispatchImpl<IList2>,
                      public IDispatchImpl<_IListEx>,
                      public ISupportErrorInfo,
                      public ISupportTotalCount,
                      public CKxBase,
                      public CComObjectRootEx<CComMultiThreadModel> {
 public:
  CBaseListOf() = default;
  ~CBaseListOf() override = default;

  // IList. Item: E_POINTER, 0x80070585 for an index outside 1..Count, else a copy of the item.
  // Remove, Insert, Swap: E_INVALIDARG for such an index (Insert cannot append: Add does).
  HRESULT get_Item(LONG index, VARIANT* item) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT Add(VARIANT item) override;
  HRESULT Remove(LONG index) override;
  // An enumerator that holds the list and re-reads its end at every step.
  HRESULT get__NewEnum(IUnknown** enumerator) override;
  HRESULT Insert(LONG index, VARIANT item) override;
  HRESULT Swap(LONG index1, LONG index2) override;

  // IList2. Item put: 0x80070585 for a bad index. IndexOfItem: -1 for none; E_POINTER for a null
  // out pointer. CopyFrom: clears, then reads the source 100 items at a time; a source that runs
  // out early keeps what was appended and answers S_FALSE.
  HRESULT put_Item(LONG index, VARIANT item) override;
  HRESULT Clear() override;
  HRESULT IndexOfItem(VARIANT item, LONG* index) override;
  HRESULT CopyFrom(IUnknown* source, LONG count) override;

  // _IListEx. IsIdListSupported: E_POINTER for a null out pointer; true when the first item is an
  // entity or a tree node. GetIdList: the ids of the entities and tree nodes in order, items of
  // other kinds skipped, with this list's TotalCount.
  HRESULT IsIdListSupported(VARIANT_BOOL* supported) override;
  HRESULT GetIdList(IList** ids) override;

  // ISupportTotalCount: the stored total count, or Count while it is -1.
  HRESULT get_TotalCount(LONG* count) override;

  // The number of matching records on the server; -1 (the start value) means not set.
  void SetTotalCount(LONG total) { totalCount_ = total; }
  _vector& Items() { return items_; }

  // A new empty CList<tagVARIANT> with one reference, as IList.
  [[nodiscard]] static HRESULT CreatePlainList(IList** list);

 protected:
  // The internal operations, in slot order (positions are 0-based). They raise _com_error.
  virtual bool IsValidItem(const VARIANT& item);
  virtual void ClearItems();
  virtual void ReserveItems(LONG count);
  virtual void AppendItem(const VARIANT& item);
  virtual void InsertItemAt(LONG position, const VARIANT& item);
  virtual void RemoveItemAt(LONG position);
  virtual void SetItemAt(LONG position, const VARIANT& item);
  virtual void SwapItems(LONG first, LONG second);
  virtual void CollectIds(IList* ids);
  virtual bool SupportsIdList();

 private:
  _vector items_;
  std::atomic<LONG> totalCount_{-1};
};

typedef CBaseListOf<IList> CBaseListImpl;
extern template class CBaseListOf<IList>;
