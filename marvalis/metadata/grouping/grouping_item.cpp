/*
 * Builds a tree of groups from a run of reply records and serves it to clients. LoadFromReply
 * recurses one level at a time over a shared reader and a shared position: last-level groups
 * consume the records and advance the position, and inner groups add up what their sub-groups
 * report. ItemList later uses the stored start and count to cut the group's part out of the
 * fetch's item list, so the items there must stand in the order of the group records.
 */
#include "metadata/grouping/grouping_item.h"

#include <cstdint>

#include "framework_seams.h"
#include "kx/comerror.h"
#include "kx/variant.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr int64_t kLongMax = 0x7FFFFFFF;

// Caps a sum at the largest LONG, so that large counts do not wrap to a negative number. The
// callers add in 64 bits before the cap.
LONG Saturated(int64_t value) { return static_cast<LONG>(value > kLongMax ? kLongMax : value); }

// A leaf's COUNT: decimal digits only (blanks around them allowed) up to the 32-bit maximum;
// anything else counts as 0.
LONG CountOf(const WCHAR* text) {
  CBstr trimmed(text ? text : u"");
  trimmed.Trim();
  if (trimmed.IsEmpty()) return 0;
  int64_t value = 0;
  for (int i = 0; i < trimmed.GetLength(); ++i) {
    const WCHAR c = trimmed[i];
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + (c - u'0');
    // Tested at each digit, so value cannot outgrow 64 bits on a long text. "2147483647" is taken,
    // "2147483648" gives 0.
    if (value > kLongMax) return 0;
  }
  return static_cast<LONG>(value);
}

// Ignores case and takes null as an empty text.
bool SameValue(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a ? a : u"", b ? b : u"") == 0; }

HRESULT TextOut(const CBstr& text, BSTR* out) {
  *out = SysAllocString(text.GetString() ? text.GetString() : u"");
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

bool CGroupingItem::LoadFromReply(CFRec& reader, const CGroupingLevels& levels, LONG level,
                                  const CGroupingItem* parent, LONG& position,
                                  const std::shared_ptr<CGroupingFetchItems>& items) {
  const auto column = levels.find(level);
  fieldName_ = column == levels.end() ? CBstr() : column->second;
  // Kept because the loop below compares later records with it after the reader has moved on.
  fieldValue_ = CBstr(reader.GetValue(fieldName_.GetString()));
  itemCount_ = 0;
  firstItem_ = position;
  fetchItems_ = items;
  subGroups_.clear();

  // A level with no column below it is the last one, so the levels must be numbered without gaps.
  lastLevel_ = levels.find(level + 1) == levels.end();
  if (lastLevel_) {
    itemCount_ = CountOf(reader.GetValue(u"COUNT"));
    // With position 4 and a COUNT of 3 the group covers items 4 to 6, and the next group starts at
    // 7.
    position = Saturated(static_cast<int64_t>(position) + itemCount_);
    totalResults_ = reader.IsAttribute(u"TOTAL_RESULTS_COUNT") ? reader.GetLongValue(u"TOTAL_RESULTS_COUNT") : -1;
    // Reading on happens only here; the loops of the inner levels rely on it to get ahead.
    return reader.ReadRecord() == 1;
  }

  totalResults_ = -1;
  // The current record also describes the first sub-group, so it is not skipped: one record can
  // open a group on every level from here down.
  bool current = true;
  // The run ends at a record with an ID, at a new value of this group's field or at a new value of
  // the parent's. The parent test matters when neighbouring parents hold the same value here:
  // Open/ann followed by Closed/ann are two groups.
  while (current && !reader.IsAttribute(u"ID") && SameValue(reader.GetValue(fieldName_.GetString()), fieldValue_) &&
         (!parent || SameValue(reader.GetValue(parent->fieldName_.GetString()), parent->fieldValue_))) {
    CComPtr<CGroupingItem> sub;
    const HRESULT hr = KxCreate<CGroupingItem>(&sub);
    if (FAILED(hr)) throw _com_error(hr);
    current = sub->LoadFromReply(reader, levels, level + 1, this, position, items);
    itemCount_ = Saturated(static_cast<int64_t>(itemCount_) + sub->itemCount_);
    // Starts from 0, not from the -1 that means no total. A sub-group with a total of 10 and one
    // with no total but 2 items add up to 12.
    totalResults_ = Saturated(static_cast<int64_t>(totalResults_ < 0 ? 0 : totalResults_) + sub->Total());
    subGroups_.push_back(CComPtr<IGroupingItem>(sub));
  }
  return current;
}

HRESULT CGroupingItem::get_FieldName(BSTR* name) {
  return KxMethod(this, "get_FieldName", [&]() -> HRESULT {
    if (!name) return E_POINTER;
    return TextOut(fieldName_, name);
  });
}

HRESULT CGroupingItem::get_FieldValue(BSTR* value) {
  return KxMethod(this, "get_FieldValue", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    return TextOut(fieldValue_, value);
  });
}

HRESULT CGroupingItem::get_ItemCount(LONG* count) {
  return KxMethod(this, "get_ItemCount", [&]() -> HRESULT {
    if (!count) return E_POINTER;
    *count = itemCount_;
    return S_OK;
  });
}

HRESULT CGroupingItem::get_TotalCount(LONG* count) {
  return KxMethod(this, "get_TotalCount", [&]() -> HRESULT {
    if (!count) return E_POINTER;
    *count = Total();
    return S_OK;
  });
}

HRESULT CGroupingItem::get_StartIndex(LONG* index) {
  if (!index) return E_POINTER;
  *index = firstItem_;
  return S_OK;
}

HRESULT CGroupingItem::GroupList(IList** groups) {
  return KxMethod(this, "GroupList", [&]() -> HRESULT {
    if (!groups) return E_POINTER;
    *groups = nullptr;
    // A last-level group answers S_OK with a null list, not an empty one.
    if (lastLevel_) return S_OK;
    CComPtr<IList> made;
    HRESULT hr = Global::CreatePlainList(&made);
    for (const CComPtr<IGroupingItem>& sub : subGroups_) {
      if (FAILED(hr)) break;
      // The VARIANT only borrows the pointer: subGroups_ holds the reference, so entry is not
      // cleared.
      VARIANT entry;
      entry.vt = VT_DISPATCH;
      entry.pdispVal = sub;
      hr = made->Add(entry);
    }
    if (FAILED(hr)) return hr;
    *groups = made.Detach();
    return S_OK;
  });
}

HRESULT CGroupingItem::ItemList(IList** items) {
  return KxMethod(this, "ItemList", [&]() -> HRESULT {
    if (!items) return E_POINTER;
    *items = nullptr;
    ObjectLock lock(this);
    if (!itemList_) {
      CComPtr<IList> source = fetchItems_ ? fetchItems_->Get() : CComPtr<IList>();
      if (!source) return KxMethodError(E_UNEXPECTED, u"The items of the group's fetch are not available.");
      LONG available = 0;
      HRESULT hr = source->get_Count(&available);
      if (FAILED(hr)) return hr;
      // Computed in 64 bits so that a start near the largest LONG does not wrap. An empty group
      // ends one before its start: start 4 and count 0 give 3, and the loop below copies nothing.
      const int64_t last = static_cast<int64_t>(firstItem_) + itemCount_ - 1;
      if (firstItem_ < 1 || last > available) {
        CBstr text;
        text.Format(u"The group's items run to position %d, but the list of its fetch holds %d items.",
                    static_cast<int>(last), static_cast<int>(available));
        return KxMethodError(E_UNEXPECTED, text.GetString());
      }
      CComPtr<IList> made;
      hr = Global::CreatePlainList(Total(), &made);
      for (LONG index = firstItem_; SUCCEEDED(hr) && index <= last; ++index) {
        _variant_t item;
        hr = source->get_Item(index, &item);
        if (SUCCEEDED(hr)) hr = made->Add(item);
      }
      if (FAILED(hr)) return hr;
      // Kept only when complete; after a failed copy the next call starts again.
      itemList_ = made;
    }
    *items = CComPtr<IList>(itemList_).Detach();
    return S_OK;
  });
}
