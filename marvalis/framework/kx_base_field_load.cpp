// CKxBaseField: the field map's level names, the list-page neighbourhood, fetching records through
// the project's data cache, loading a level, and the single-field operations on the map.
#include <algorithm>

#include "KxAPIOLELib_fwd.h"
#include "connection/project_data.h"
#include "framework/kx_base_field.h"
#include "framework/neighbor_page.h"
#include "kx/comerror.h"
#include "kx/text.h"
#include "runtime/dates/record_merge.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"

namespace {

// Fills the entity's field map from the project's data cache and, on a miss, from the server.
// LoadFieldLevel collects a level's names and calls FetchFields, which asks for the whole page of
// neighbouring ids in one request. The reply's records are put into the cache, and the entity's
// own record is then read back from there and loaded into the map. The level table, the map and
// the neighbourhood are shared state, changed under the object's lock, which these methods take
// again when they call one another.
bool ValidLevel(LONG level) { return level >= 0 && level < CKxBaseField::kLevelCount; }

// The text of the reader's current record.
CBstr CurrentRecordText(const CFRec& reader) {
  // A reply can hold several records, while ApplyRefreshReply reads just one, so the current
  // record is copied attribute by attribute into a text of its own.
  CFRec copy;
  for (int position = 0; position < reader.GetNumberOfAttributes(); ++position) {
    copy.AddItem(reader.GetAttributeName(position), reader.GetValuePos(position));
  }
  return copy.GetRecordString();
}

}  // namespace

HRESULT CKxBaseField::SetNeighborhood(const VARIANT* ids, LONG count, LONG position) {
  LockGuard guard(*this);
  // Nothing to page: the neighbourhood set earlier stays in place, and the call still succeeds.
  if (IsVirtual() || !ids || count <= 0) return S_OK;
  try {
    // A range of zero would divide by zero below, so a page holds at least one id.
    const LONG pageSize = std::max<LONG>(1, type_->fetchRange_);
    // Rounds down to the start of the page. With 250 ids and pages of 100, position 120 gives 100
    // to 200, and position 230 gives 200 to 250.
    const LONG first = (position / pageSize) * pageSize;
    const LONG end = std::min<LONG>(count, first + pageSize);
    // A position past the end, such as 300 of 250, gives first 300 and end 250, and the
    // neighbourhood is dropped.
    neighborhood_ = first < end ? Global::SharedNeighborPage(ids, first, end) : nullptr;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Returns a reference to the page itself and takes no lock, so it should not be kept across a call
// to SetNeighborhood.
const std::vector<_variant_t>& CKxBaseField::Neighborhood() const {
  static const std::vector<_variant_t> kNone;
  return neighborhood_ ? *neighborhood_ : kNone;
}

HRESULT CKxBaseField::SetLevelFieldSet(const RefPtr<CFieldSet>& set, LONG level) {
  if (!ValidLevel(level) || set.IsNull()) return E_INVALIDARG;
  LockGuard guard(*this);
  try {
    LevelEntry& entry = levels_[level];
    // The same set may have gained names since the last call, so its change count is compared as
    // well as its address.
    if (entry.set.Get() == set.Get() && entry.changeCount == set->ChangeCount()) return S_OK;
    entry.set = set;
    entry.changeCount = set->ChangeCount();
    fields_.AddLevelNames(set->Names(), level);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::GetLevelFieldNames(LONG level, CBstr& names) {
  if (!ValidLevel(level)) return E_INVALIDARG;
  LockGuard guard(*this);
  try {
    names = CBstr();
    // The local level has no list of its own to fetch and uses the names of level 0.
    const LevelEntry& entry = levels_[level == kLocalLevel ? 0 : level];
    if (entry.set.IsNull()) return S_OK;
    const CFieldSet* local = levels_[kLocalLevel].set.Get();
    for (const CBstr& name : entry.set->Names()) {
      // Names in the local set are left out of every level's list. With A, B and C in the level
      // and B in the local set, the result is "A,C".
      if (local && local->Contains(name)) continue;
      if (!names.IsEmpty()) names += u',';
      names += name;
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// A result of 0 is a cache hit; on a miss the map stays as it is. It takes no lock and catches
// nothing, so the caller does both.
void CKxBaseField::LoadFromDataCache() {
  if (projectData_.IsNull()) return;
  CBstr record;
  if (projectData_->GetCachedData(type_->tableName_, GetObjectKey(), record) == 0) fields_.LoadRecord(record);
}

// On success record holds the entity's own fields, whether they came from the cache or the server.
HRESULT CKxBaseField::FetchFields(const CBstr& names, CBstr& record, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    const CBstr key = GetObjectKey();
    // A cached record is returned whatever names asks for, and no request is sent.
    if (projectData_->GetCachedData(type_->tableName_, key, record) == 0) return S_OK;

    CBstr ids;
    // Without a page only the entity's own id is requested; with one, the neighbours are fetched
    // in the same request and their later reads can be served from the cache.
    if (!neighborhood_ || neighborhood_->empty()) {
      ids = CBstr(ids_.Id());
    } else {
      for (const _variant_t& id : *neighborhood_) {
        if (!ids.IsEmpty()) ids += u',';
        ids += CBstr(static_cast<const VARIANT&>(id));
      }
    }
    CFRec request;
    request.AddItem(u"IDS", ids);
    request.AddItem(u"FIELDS", names);
    request.AddLong(u"NEW", new_ ? 1 : 0);
    request.AddItem(u"INCLUDE_RELATED_DATA", u"");
    // At most one of the two items is sent. An entity without an extensible id sends neither,
    // since dynamic_cast of a null pointer gives null.
    if (const auto* baselined = dynamic_cast<const CBaselinedID*>(ids_.ExtensibleId())) {
      request.AddLong(u"BASELINE_ID", baselined->GetBaseline());
    } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(ids_.ExtensibleId())) {
      request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
    }

    CBstr reply;
    HRESULT hr = SendFetchRequest(request.GetRecordString(), reply, link);
    if (FAILED(hr)) return hr;
    hr = ApplyFetchReply(reply);
    if (FAILED(hr)) return hr;
    record = CBstr();
    // The reply may hold records of many ids, so the entity's own is picked out by its key. If it
    // is not there, the server did not return this item.
    if (projectData_->GetCachedData(type_->tableName_, key, record) != 0) {
      return MakeKxErrorId(ITEM_E_NOT_FOUND, 251);
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Stops at the first record that fails; the records before it stay in the cache.
HRESULT CKxBaseField::ApplyFetchReply(const CBstr& reply) {
  try {
    CFRec reader(reply);
    while (reader.ReadRecord() == 1) {
      // A record can name its own table; without a name it belongs to this entity's table.
      const WCHAR* table = reader.GetValue(u"TABLE_NAME");
      const HRESULT hr =
          ApplyRefreshReply(CurrentRecordText(reader), table && *table ? CBstr(table) : type_->tableName_);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::ApplyRefreshReply(const CBstr& record, const CBstr& table) {
  LockGuard guard(*this);
  try {
    if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CFRec reader(record);
    // A reply without a record, or below without an ID, is not an error: nothing is cached and the
    // result is S_OK.
    if (reader.ReadRecord() != 1) return S_OK;
    const WCHAR* idText = reader.GetValue(u"ID");
    const WCHAR* fields = reader.GetValue(u"FIELDS");
    if (!idText || !*idText) return S_OK;
    CBstr key(idText);
    // The key is built from this entity's own extensible id with the record's number put in, so
    // that neighbours are filed under keys of the same form. Otherwise the ID text itself is the
    // key.
    if (const CExtensibleID* own = ids_.ExtensibleId()) {
      key = CExtensibleID::ReplaceNumericId(own->ToString(), _wtol(idText), table);
    }
    // A record without FIELDS still gets an entry, with empty text.
    projectData_->PutCachedData(table, key, CBstr(fields ? fields : u""));
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Narrows names to those the reply lacks: "A,B,C" with A and C received leaves "B". A reply
// without a record removes none of them. names is assigned last, so an exception before that
// leaves it unchanged.
HRESULT CKxBaseField::RemoveReceivedFieldNames(const CBstr& reply, CBstr& names) {
  try {
    CFRec reader(reply);
    const bool hasRecord = reader.ReadRecord() == 1;
    CBstrList list;
    names.Split(&list, u',');
    CBstr left;
    for (const CBstr& name : list) {
      if (name.IsEmpty() || (hasRecord && reader.IsAttribute(name))) continue;
      if (!left.IsEmpty()) left += u',';
      left += name;
    }
    names = left;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::LoadFieldLevel(LONG level, const CRemApiLinkXPtr& link) {
  if (!ValidLevel(level)) return E_INVALIDARG;
  LockGuard guard(*this);
  try {
    CBstr names;
    HRESULT hr = GetLevelFieldNames(level, names);
    // A level with no names to fetch succeeds without a request and is not marked as loaded.
    if (FAILED(hr) || names.IsEmpty()) return hr;
    // A virtual entity is not asked for on the server: its fields are loaded as empty.
    if (IsVirtual()) {
      fields_.LoadAllEmpty();
      levels_[level].loaded = true;
      return S_OK;
    }
    CBstr record;
    hr = FetchFields(names, record, link);
    if (FAILED(hr)) return hr;
    hr = RemoveReceivedFieldNames(record, names);
    if (FAILED(hr)) return hr;
    if (!names.IsEmpty()) {
      CBstr second;
      hr = FetchFields(names, second, link);
      if (FAILED(hr)) return hr;
      record = Global::MergeRecordTexts(record, second);
    }
    levels_[level].loaded = true;
    fields_.LoadRecord(record);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::ClearFieldModified(const CBstr& name) {
  LockGuard guard(*this);
  fields_.ClearModified(name);
  return S_OK;
}

// The value is converted to field text first, so a failed conversion leaves the map untouched.
HRESULT CKxBaseField::PutLoadedFieldValue(const CBstr& name, const VARIANT& value, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    CBstr text;
    const HRESULT hr = VariantToFieldText(text, name, value, link);
    if (FAILED(hr)) return hr;
    fields_.StoreServerValue(name, text);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// The same work as this class's InvalidateFieldValue, whatever a data class does in its override.
HRESULT CKxBaseField::ReloadFromDataCache(const CBstr& name) { return CKxBaseField::InvalidateFieldValue(name); }

HRESULT CKxBaseField::SetDefaultFieldValue(const CBstr& name, const CBstr& value, const CRemApiLinkXPtr&) {
  LockGuard guard(*this);
  try {
    if (!fields_.SetDefault(name, value)) return MakeFormatKxErrorId(FIELD_INVALID, 312, name, CBstr());
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::InvalidateFieldValue(const CBstr& name) {
  LockGuard guard(*this);
  try {
    // The order matters: unloading first would let a cached record fill the field in again.
    LoadFromDataCache();
    fields_.Unload(name);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

bool CKxBaseField::IsFieldModifiedLocked(const CBstr& name) {
  LockGuard guard(*this);
  return fields_.IsModified(name);
}

// Looks in the cache first, so the answer can become true without a server call. An exception
// there counts as not loaded.
bool CKxBaseField::IsFieldLoaded(const CBstr& name) {
  LockGuard guard(*this);
  try {
    LoadFromDataCache();
  } catch (...) {
    return false;
  }
  return fields_.IsLoaded(name);
}
