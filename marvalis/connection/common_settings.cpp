/*
 * Serves named text settings from a cache of categories, asks the server for entries the cache
 * lacks, and sends local edits back as records. Open picks the current category; reads, writes and
 * deletions of values then work on its entries, where the state of an entry and the category's
 * flags_ note what is still to be sent. Post and Close send what is marked, except that Close
 * leaves private changes in a shared cache. Methods that need both locks take the object's lock
 * first and then the cache's guard, an order that new methods have to keep.
 */
#include "connection/common_settings.h"

#include "connection/server_link_calls.h"
#include "connection/settings_change_records.h"
#include "framework_seams.h"
#include "kx/bstr.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/helpers/nul_text.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

// A caller's text; null reads as empty.
CBstr Text(BSTR text) { return CBstr(text, true); }

// Copies by length, so a NUL inside the text does not cut it short. An empty text still gives an
// allocated string, which keeps null free to mean that there is no entry.
HRESULT CopyOut(const CBstr& text, BSTR* out) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CKxCommonSettings::Create(const CRemApiLinkXPtr& link, const CBstr& userName,
                                  const RefPtr<CSettingsCache>& cache, ISettings2** out) {
  return KxCreate<CKxCommonSettings>(out, link, userName, cache);
}

void CKxCommonSettings::Init(const CRemApiLinkXPtr& link, const CBstr& userName, const RefPtr<CSettingsCache>& cache) {
  ObjectLock lock(this);
  link_ = link;
  userName_ = userName;
  private_ = !userName_.IsEmpty();
  // Noted from the argument, because cache_ is filled in both cases and no longer shows which one
  // applied. Open uses the flag to decide whether to load, and Close to decide whether private
  // changes may wait in the cache.
  cacheShared_ = cache.Get() != nullptr;
  cache_ = cacheShared_ ? cache : CSettingsCache::Make();
}

void CKxCommonSettings::FinalRelease() {
  // An object that Init never bound has no cache and nothing to close. Close takes the cache's
  // lock, so it has to run before the references below are dropped.
  if (cache_.Get()) Close();  // its failure was published and is dropped: the object goes anyway
  cache_ = RefPtr<CSettingsCache>();
  current_ = RefPtr<CCategory>();
}

CBstr CKxCommonSettings::AskServer(const WCHAR* filter) {
  CFRec request;
  request.AddItem(u"Category", currentName_);
  request.AddItem(u"Private", SettingsRecords::PrivateText(private_));
  if (filter) request.AddItem(u"Value", filter);
  CComBSTR reply;
  Global::ServerCalls(link_).GetCommonSetting(KxComBstr(request.GetRecordString()), &reply);
  return KxBstrText(reply);
}

void CKxCommonSettings::PostRecords(const CFRec& records) {
  CComBSTR reply;  // read and dropped
  Global::ServerCalls(link_).PostCommonSetting(KxComBstr(CBstr(records.Buffer())), &reply);
}

// The map can lose this category while the object still holds its own reference, for instance
// after PutCategories emptied the cache. Storing it again lets the connection's later flush find
// the changes.
void CKxCommonSettings::PutCurrentIntoCache() { cache_->Categories()[current_->name_] = current_; }

HRESULT CKxCommonSettings::Open(BSTR Category) {
  return KxMethod(this, "Open", [&]() -> HRESULT {
    ObjectLock lock(this);
    CBstr name = Text(Category);
    currentName_ = name;  // kept also when the check refuses it
    if (!IsAcceptedName(name, false)) return KxMethodError(E_INVALIDARG, SettingsMessages::kOpen);
    // The check trimmed name in place, so the raw text stored above is replaced by the trimmed
    // one, which is also the key looked up below.
    currentName_ = name;
    // Only an own cache is loaded here, and before the guard below, since LoadCategories takes the
    // cache's lock itself. It keeps categories the cache already holds, so opening a second
    // category does not lose unsent edits of the first.
    if (!cacheShared_) {
      const HRESULT hr = LoadCategories(*cache_, private_, link_);
      if (FAILED(hr)) return hr;
    }
    CSettingsCache::Guard guard(cache_->Lock());
    CCategoryMap& categories = cache_->Categories();
    auto found = categories.find(name);
    if (found != categories.end()) {
      // The reference is shared with the map, not copied: objects on the same cache that open the
      // same name work on the same entries and change marks.
      current_ = found->second;
      return S_OK;
    }
    // Not on the server: a new empty category, known to be complete, so reads ask nothing.
    RefPtr<CCategory> category(new CCategory(name));
    category->complete_ = true;
    categories.emplace(name, category);
    current_ = category;
    return S_OK;
  });
}

// Looks in the current category first and asks the server only when the name is missing and the
// category is not complete. The name "*" is sent as "*.*" and loads the whole category: it is then
// marked complete and the answer is false, so the caller gets no text, but later reads of missing
// names need no request.
bool CKxCommonSettings::ReadEntry(const CBstr& name, ReadKind kind, CBstr& answer) {
  const bool wholeCategory = name == CBstr(u"*");
  const CBstr filter = wholeCategory ? CBstr(u"*.*") : name;
  auto& entries = current_->values_;
  auto found = entries.find(name);
  if (found == entries.end()) {
    if (current_->complete_) return false;
    FillFromReply(AskServer(filter), *current_);
    if (wholeCategory) {
      current_->complete_ = true;
      return false;
    }
    found = entries.find(name);
    if (found == entries.end()) return false;
  }
  CSettingsValue& entry = found->second;
  // A deleted entry stays in the map until its deletion is sent, yet reads already treat it as
  // absent.
  if (entry.state_ == kDeleted) return false;
  // Reached for entries known without a value, such as those Refresh has reset. The reply is
  // nested: the "Settings" text of its record is itself a record holding the entry's attributes. A
  // system read updates only isSystem_ and leaves hasValue_ false, so a later value read still
  // asks the server.
  if (!entry.hasValue_) {
    CFRec reply(AskServer(filter));
    if (reply.ReadRecord() == 1) {
      CFRec record(CBstr(reply.GetValue(u"Settings")));
      if (record.ReadRecord() == 1) {
        if (kind == ReadKind::kValue && record.IsAttribute(u"Value")) {
          entry.value_ = record.GetValue(u"Value");
          entry.hasValue_ = true;
        }
        if (kind == ReadKind::kIsSystem && record.IsAttribute(u"IS_SYSTEM")) entry.isSystem_ = record.GetValue(u"IS_SYSTEM");
      }
    }
  }
  answer = kind == ReadKind::kValue ? entry.value_ : entry.isSystem_;
  return true;
}

HRESULT CKxCommonSettings::get_Value(BSTR Name, BSTR* pVal) {
  return KxMethod(this, "get_Value", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ObjectLock lock(this);
    CBstr name = Text(Name);
    if (!IsAcceptedName(name, true)) return KxMethodError(E_INVALIDARG, SettingsMessages::kRead);
    CSettingsCache::Guard guard(cache_->Lock());
    CBstr value;
    // A missing entry is no error: the caller gets S_OK with a null string, while an entry with an
    // empty value gives an empty string.
    if (!ReadEntry(name, ReadKind::kValue, value)) return S_OK;
    return CopyOut(value, pVal);
  });
}

HRESULT CKxCommonSettings::get_IsSystem(BSTR Name, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsSystem", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    ObjectLock lock(this);
    CBstr name = Text(Name);
    if (!IsAcceptedName(name, true)) return KxMethodError(E_INVALIDARG, SettingsMessages::kRead);
    CSettingsCache::Guard guard(cache_->Lock());
    CBstr system;
    // Only "Y", in either letter case, counts as system; a missing entry or other text leaves the
    // answer false.
    if (ReadEntry(name, ReadKind::kIsSystem, system) && system.CompareNoCase(u"Y") == 0) *pVal = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CKxCommonSettings::put_Value(BSTR Name, BSTR newVal) {
  return KxMethod(this, "put_Value", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Tested on the caller's strings before they are copied: a BSTR carries its own length and can
    // hold a NUL in the middle.
    if (Global::HoldsNul(Name)) return Global::RefuseNul(u"setting's name");
    if (Global::HoldsNul(newVal)) return Global::RefuseNul(u"setting's value");
    CBstr name = Text(Name);
    if (!IsAcceptedName(name, false)) return KxMethodError(E_INVALIDARG, SettingsMessages::kWrite);
    const CBstr value = Text(newVal);
    CSettingsCache::Guard guard(cache_->Lock());
    auto& entries = current_->values_;
    auto found = entries.find(name);
    if (found == entries.end()) {
      // The entry starts with its value known, so reading it back asks nothing. The mark set next
      // also replaces a pending kDeleteCategory, so a write after DeleteCategory on the open
      // category calls that deletion off.
      entries.emplace(name, CSettingsValue(name, value, kAdded, u"N", true));
      current_->flags_ = kEntriesChanged;
      return S_OK;
    }
    CSettingsValue& entry = found->second;
    // Writing to a deleted entry revives it even when the text equals the old one; without this
    // the comparison below would find no change and the deletion would stand.
    if (entry.state_ == kDeleted) entry.state_ = kChanged;
    // Letter case alone is no change; a value never read from the server is always one.
    if (!entry.hasValue_ || entry.value_.CompareNoCase(value) != 0) {
      entry.value_ = value;
      entry.hasValue_ = true;
      entry.state_ = kChanged;
      current_->flags_ = kEntriesChanged;
    }
    return S_OK;
  });
}

HRESULT CKxCommonSettings::DeleteValue(BSTR Name) {
  return KxMethod(this, "DeleteValue", [&]() -> HRESULT {
    ObjectLock lock(this);
    CBstr name = Text(Name);
    if (!IsAcceptedName(name, false)) return KxMethodError(E_INVALIDARG, SettingsMessages::kDelete);
    CSettingsCache::Guard guard(cache_->Lock());
    // Both outcomes below leave a deletion to send, so the mark is set first. A known entry is
    // marked instead of erased, because an erased one would leave nothing for Post or Close to
    // send.
    current_->flags_ = kEntriesChanged;
    auto& entries = current_->values_;
    auto found = entries.find(name);
    if (found != entries.end()) {
      found->second.state_ = kDeleted;
      return S_OK;
    }
    // Still sent: the server may hold the entry although this client never saw it.
    entries.emplace(name, CSettingsValue(name, CBstr(), kDeleted, u"N", true));
    // A success code: the deletion is queued, and the caller learns that the cache did not hold
    // the entry.
    return S_FALSE;
  });
}

HRESULT CKxCommonSettings::DeleteCategory(BSTR Category) {
  return KxMethod(this, "DeleteCategory", [&]() -> HRESULT {
    ObjectLock lock(this);
    CBstr name = Text(Category);
    if (!IsAcceptedName(name, false)) return KxMethodError(E_INVALIDARG, SettingsMessages::kDelete);
    CSettingsCache::Guard guard(cache_->Lock());
    if (name.CompareNoCase(currentName_) == 0) {
      current_->flags_ = kDeleteCategory;  // the server is told at Close
      return S_OK;
    }
    // A category other than the open one is deleted on the server at once. The cache drops it only
    // after the call, so a failure keeps the cached copy.
    CFRec request;
    request.AddItem(u"Category", name);
    request.AddItem(u"Private", SettingsRecords::PrivateText(private_));
    Global::ServerCalls(link_).DeleteCommonSetting(KxComBstr(request.GetRecordString()));
    cache_->Categories().erase(name);
    return S_OK;
  });
}

// A pending category deletion is sent first and ends the method. Otherwise private changes stay in
// a shared cache or are sent from an own one, and shared settings go out through
// AppendCloseRecords. Wherever something is sent, the marks change only after the server call, so
// a failed call leaves them for the next attempt.
HRESULT CKxCommonSettings::Close() {
  return KxMethod(this, "Close", [&]() -> HRESULT {
    ObjectLock lock(this);
    CSettingsCache::Guard guard(cache_->Lock());
    if (current_->flags_ == kDeleteCategory) {
      CFRec request;
      request.AddItem(u"Category", currentName_);
      request.AddItem(u"Private", SettingsRecords::PrivateText(private_));
      Global::ServerCalls(link_).DeleteCommonSetting(KxComBstr(request.GetRecordString()));
      // current_ holds its own reference, so the category outlives this erase and can be reset
      // below.
      cache_->Categories().erase(currentName_);
      // Gone on the server: nothing left to send, nothing left to read.
      current_->values_.clear();
      current_->flags_ = kNothingToSend;
      current_->complete_ = true;
      return S_OK;
    }
    if (private_ && current_->flags_ != kNothingToSend && cacheShared_) {
      // The connection sends the user's changes when the project is disconnected.
      PutCurrentIntoCache();
      return S_OK;
    }
    CFRec records;
    if (private_) {
      // A private cache of the object's own is never flushed by the connection: send now, as
      // private settings.
      if (!SettingsRecords::AppendPostRecords(records, *current_, true)) return S_OK;
      PostRecords(records);
      SettingsRecords::MarkEntriesSent(*current_);
      current_->flags_ = kNothingToSend;
      return S_OK;
    }
    if (!SettingsRecords::AppendCloseRecords(records, *current_)) return S_OK;
    PostRecords(records);
    SettingsRecords::MarkEntriesSent(*current_);
    return S_OK;
  });
}

HRESULT CKxCommonSettings::Post() {
  return KxMethod(this, "Post", [&]() -> HRESULT {
    ObjectLock lock(this);
    CSettingsCache::Guard guard(cache_->Lock());
    // Stored before the sending, so that if the call fails the changes are still in the cache.
    if (private_ && current_->flags_ != kNothingToSend) PutCurrentIntoCache();
    CFRec records;
    if (!SettingsRecords::AppendPostRecords(records, *current_, private_)) return S_OK;
    PostRecords(records);
    SettingsRecords::MarkEntriesSent(*current_);
    // Cleared last: when PostRecords fails, the mark and the entry states remain and the next Post
    // or Close sends the changes again.
    current_->flags_ = kNothingToSend;
    return S_OK;
  });
}

HRESULT CKxCommonSettings::Refresh(BSTR Category) {
  return KxMethod(this, "Refresh", [&]() -> HRESULT {
    ObjectLock lock(this);
    CBstr name = Text(Category);
    currentName_ = name;  // kept also when the check refuses it
    if (!IsAcceptedName(name, false)) return KxMethodError(E_INVALIDARG, SettingsMessages::kOpen);
    currentName_ = name;
    CSettingsCache::Guard guard(cache_->Lock());
    FillFromReply(AskServer(nullptr), *current_);
    // Unchanged entries are read again on their next use; the client's own changes keep their
    // values, which the next Post or Close sends.
    for (auto& [key, entry] : current_->values_) {
      // With A unchanged and B changed to "x", the next read of A asks the server, while B still
      // answers "x" from the cache.
      if (entry.state_ == kUnchanged) entry.hasValue_ = false;
    }
    return S_OK;
  });
}

// Lists the names the cache holds at this moment and asks the server nothing, so names of an
// incomplete category that were not loaded yet do not appear.
HRESULT CKxCommonSettings::get_EnumItems(IList** pVal) {
  return KxMethod(this, "get_EnumItems", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ObjectLock lock(this);
    // Handed over only when it is filled: an early return releases the list here and leaves the
    // caller's pointer null.
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    CSettingsCache::Guard guard(cache_->Lock());
    for (const auto& [key, entry] : current_->values_) {
      if (entry.state_ == kDeleted) continue;
      _variant_t item;
      item.vt = VT_BSTR;
      item.bstrVal = SysAllocStringLen(entry.name_.GetString(), static_cast<UINT>(entry.name_.GetLength()));
      if (!item.bstrVal) return E_OUTOFMEMORY;
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}
