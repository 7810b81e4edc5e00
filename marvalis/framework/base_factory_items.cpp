// CBaseFactory: the entity data objects it hands out: object keys of ids, the table's object
// cache, GetItem, and the records it stores ahead in the data cache.
#include <cstdint>
#include <memory>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "framework/base_factory.h"
#include "framework/customization_access.h"
#include "framework/kx_base_field.h"
#include "framework_seams.h"
#include "kx/comerror.h"
#include "runtime/values/variant_chain.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/ids/extensible_id_pattern.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/small_records/object_type_info.h"

namespace {

constexpr UINT kGetCachedFailedText = 256;  // "Failed to get cached object."
constexpr UINT kCacheFailedText = 257;      // "Failed to cache object."

// The decimal number of a text that is exactly that number's decimal form.
bool ParseExactNumber(const CBstr& text, LONG& number) {
  const int length = text.GetLength();
  if (length == 0 || length > 11) return false;
  long long value = 0;
  int at = text[0] == u'-' ? 1 : 0;
  if (at == length) return false;
  for (; at < length; ++at) {
    if (text[at] < u'0' || text[at] > u'9') return false;
    value = value * 10 + (text[at] - u'0');
  }
  if (text[0] == u'-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  if (CBstr(static_cast<int>(value)).Compare(text) != 0) return false;  // no leading zeros, no "-0"
  number = static_cast<LONG>(value);
  return true;
}

}  // namespace

std::shared_ptr<const CExtensibleIdPattern> CBaseFactory::KeyPattern() {
  std::shared_ptr<const CExtensibleIdPattern> pattern = std::atomic_load(&keyPattern_);
  // The pattern holds the texts it was made of: the same buffers mean the same key and table.
  const CBstr key = subscriptionKey_.id;
  const CBstr table = tableName_;
  if (pattern && pattern->Source().GetString() == key.GetString() && pattern->Type().GetString() == table.GetString())
    return pattern;
  if (!CExtensibleID::IsExtensibleIdText(key)) return nullptr;
  pattern = CExtensibleIdPattern::Make(key, table);
  std::atomic_store(&keyPattern_, pattern);
  return pattern;
}

HRESULT CBaseFactory::IdToKey(const VARIANT& id, CBstr& key) {
  const VARIANT& value = Global::CopyVariantChain(id);
  try {
    if (value.vt == VT_NULL) {
      key.Empty();
    } else if (value.vt == VT_I4) {
      // The factory's own key: when it is an extensible id, the number takes its place.
      const std::shared_ptr<const CExtensibleIdPattern> pattern = KeyPattern();
      key = pattern ? pattern->Text(value.lVal) : CBstr(static_cast<int>(value.lVal));
    } else {
      key = CBstr(value);
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CBaseFactory::CacheItem(const RefPtr<CKxBaseField>& entity) {
  if (entity.IsNull()) return E_POINTER;
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  CBstr key;
  {
    CKxBaseField::LockGuard entityLock(*entity);
    key = entity->GetObjectKey();
  }
  LockGuard lock(*this);
  // A cache switched off stores nothing; that is no failure.
  projectData_->GetObjectCache(tableName_).Add(key, MakeComRefPtr<ICachedEntity>(entity.Get()));
  return S_OK;
}

HRESULT CBaseFactory::UncacheItem(const VARIANT& id) {
  if (id.vt == VT_EMPTY) return E_INVALIDARG;
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  CBstr key;
  HRESULT hr = IdToKey(id, key);
  if (FAILED(hr)) return hr;
  // The cache has its own lock; the entity's last release, which may follow, unsubscribes it and
  // may wait for the entity, so it does not run under the factory's lock.
  projectData_->GetObjectCache(tableName_).Remove(key);
  return S_OK;
}

HRESULT CBaseFactory::FindCachedItem(const VARIANT& id, RefPtr<CKxBaseField>& entity) {
  if (id.vt == VT_EMPTY) return E_INVALIDARG;
  CBstr key;
  HRESULT hr = IdToKey(id, key);
  if (FAILED(hr)) return hr;
  if (key.IsEmpty() || projectData_.IsNull()) return 1;
  LockGuard lock(*this);
  CDispCache::EntityRef cached;
  if (!projectData_->GetObjectCache(tableName_).Find(key, cached) || cached.IsNull()) return 1;
  auto* found = dynamic_cast<CKxBaseField*>(cached.Get());
  if (!found) return 1;
  entity = MakeComRefPtr<CKxBaseField>(found);
  return S_OK;
}

HRESULT CBaseFactory::InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  if (!bodies_.ownerIdToNewItems) return entity->InitNewItem(id, link);
  // The owner is read under the factory's lock; the entity is told after it was left, as no
  // entity's lock is taken under the factory's.
  LONG owner = -1;
  {
    LockGuard lock(*this);
    owner = OwnerNumericId();
  }
  const _variant_t ownerId(owner);
  return entity->InitNewItem(ownerId, link);
}

HRESULT CBaseFactory::GetItem(const VARIANT& id, RefPtr<CKxBaseField>* entity) {
  if (!entity) return E_POINTER;
  const VARIANT& given = Global::CopyVariantChain(id);
  if (given.vt == VT_EMPTY) return E_INVALIDARG;
  try {
    _variant_t work(given);
    // A numeric id of a factory keyed by an extensible id is looked up by its full key, made from
    // the factory's key pattern; a new entity gets the parts it was made of.
    LONG number = 0;
    const bool numeric =
        work.vt == VT_I4 || (work.vt == VT_BSTR && ParseExactNumber(CBstr(work), number));
    if (work.vt == VT_I4) number = work.lVal;
    std::shared_ptr<const CExtensibleIdPattern> pattern = KeyPattern();
    CBstr keyText;
    if (pattern && numeric && CBstr(work).Find(u'~') < 0 && CBstr(work).Find(u'.') < 0) {
      keyText = pattern->Text(number);
      work = _variant_t(keyText.GetString());
    } else {
      pattern = nullptr;  // a new entity reads its id itself
      if (tableName_.CompareNoCase(u"HOSTS") == 0 || tableName_.CompareNoCase(u"HOST_GROUP") == 0) {
        CBstr key;
        if (SUCCEEDED(IdToKey(work, key)) && !key.IsEmpty()) work = _variant_t(key.GetString());
      }
    }

    RefPtr<CKxBaseField> item;
    RefPtr<CFieldSet> sets[kFieldSetCount];
    HRESULT found;
    bool adding = false;
    bool ownerVirtual = false;
    {
      LockGuard lock(*this);
      for (int index = 0; index < kFieldSetCount; ++index) {
        if (fieldSets_[index]->IsFilled()) sets[index] = fieldSets_[index];
      }
      found = FindCachedItem(work, item);
      adding = adding_;
      ownerVirtual = ownerVirtual_;
    }
    if (FAILED(found)) return MakeKxErrorId(KxOLE_E_CHACHE, kGetCachedFailedText);
    if (found != S_OK) {
      // A new entity is made and initialised outside the factory's lock: an entity's lock is never
      // taken under it (entities call their factory under their own lock).
      HRESULT hr = CreateItemData(item);
      if (FAILED(hr)) return hr;
      if (item.IsNull()) return E_POINTER;
      hr = pattern ? item->InitializeKeyed(link_, adding, ownerVirtual, number, pattern->NewId(number), keyText)
                   : item->Initialize(link_, work.vt == VT_NULL, adding, ownerVirtual, work);
      if (FAILED(hr)) return hr;
      for (int index = 0; index < kFieldSetCount; ++index) {
        if (!sets[index].IsNull()) item->SetLevelFieldSet(sets[index], index);
      }
      hr = InitNewItem(item.Get(), work, link_);
      if (FAILED(hr)) return hr;
      CBstr key;
      {
        CKxBaseField::LockGuard entityLock(*item);
        key = item->GetObjectKey();
      }
      if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
      // The cache keeps the first entity of a key: when another thread cached the entity of this
      // id meanwhile, that one is handed out, so one id keeps one entity object. Neither lock of the
      // factory nor of an entity is held here (an entity evicted by the add may be released).
      CDispCache& cache = projectData_->GetObjectCache(tableName_);
      try {
        if (!cache.Add(key, MakeComRefPtr<ICachedEntity>(item.Get()))) {
          CDispCache::EntityRef cached;
          auto* other = cache.Find(key, cached) && !cached.IsNull() ? dynamic_cast<CKxBaseField*>(cached.Get())
                                                                     : nullptr;
          if (other && other != item.Get()) {
            item = MakeComRefPtr<CKxBaseField>(other);
            found = S_OK;
          }
        }
      } catch (...) {
        return MakeKxErrorId(KxOLE_E_CHACHE, kCacheFailedText);
      }
    }
    // A cached entity may be held by a thread that calls this factory under the entity's lock:
    // its lock is taken only after the factory's lock was left.
    if (found == S_OK) {
      for (int index = 0; index < kFieldSetCount; ++index) {
        if (!sets[index].IsNull()) item->SetLevelFieldSet(sets[index], index);
      }
    }
    // The entity hears of its owner's changes; it leaves under the same key at its last release.
    if (!projectData_.IsNull()) {
      CEntityKey key;
      {
        CKxBaseField::LockGuard entityLock(*item);
        key = item->EntityKey();
      }
      projectData_->Subscribe(key, item.Get(), ownerKey_);
    }
    *entity = item;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CBaseFactory::GetItemId(IBaseField* entity, VARIANT* id) {
  if (!entity || !id) return E_POINTER;
  return entity->get_ID(id);
}

HRESULT CBaseFactory::UpdateCachedEntities(const CBstr& reply) {
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  CKxUserSession* session = link_.UserSession();
  if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  try {
    CBstr versionField;
    GetColumnPrefix(versionField);
    versionField += u"VC_VERSION_NUMBER";
    LockGuard lock(*this);
    CFRec records(reply);
    while (records.ReadRecord() == 1) {
      const WCHAR* fields = records.GetValue(u"FIELDS");
      const WCHAR* idText = records.GetValue(u"ID");
      if (!fields || !*fields || !idText) continue;
      const LONG id = records.GetLongValue(u"ID");
      CFRec fieldRecord(fields);
      const LONG version = fieldRecord.ReadRecord() == 1 ? fieldRecord.GetLongValue(versionField.GetString()) : 0;
      const CVersionedID versioned(session->DomainName(), session->ProjectName(), id, tableName_, version);
      projectData_->PutCachedData(tableName_, versioned.ToString(), CBstr(fields));
      CBstr key;
      HRESULT hr = IdToKey(_variant_t(id), key);
      if (FAILED(hr)) return hr;
      projectData_->PutCachedData(tableName_, key, CBstr(fields));
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CBaseFactory::GetDefaultSubtypeId(const CRemApiLinkXPtr& link, CBstr& subtypeId) {
  subtypeId.Empty();
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  try {
    const HRESULT hr = Global::GetDefaultSubtypeId(*projectData_, link, tableName_, subtypeId);
    // A customization without its types interfaces hands out no subtype object.
    return hr == E_NOINTERFACE ? E_POINTER : hr;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
