// The entity's server-side lock: the wrappers through which it uses its CLockable part, and the
// automatic lock before its first change. An entity locks only when it is stored, its type has a
// version-stamp field and its type is not one whose rows are edited only through their owner.
#include <exception>

#include "connection/lock_key.h"
#include "framework/kx_base_field.h"
#include "kx/comerror.h"
#include "runtime/records/cfrec.h"

namespace {

// Conditions, design steps, requirement coverage and step parameters are locked with their owner.
bool IsOwnerLockedType(LONG type) { return type == 3 || type == 9 || type == 34 || type == 68; }

// The version stamp field is required because BuildLockRequest sends its value with every lock.
bool TakesServerLocks(CKxBaseField& entity) {
  return !entity.IsVirtual() && !entity.Type().versionStampFieldName_.IsEmpty() &&
         !IsOwnerLockedType(entity.Type().entityType_);
}

// The id the lock operations name the entity by: its extensible id's text when it has one.
_variant_t LockId(CKxBaseField& entity) {
  // Locking, unlocking and the lock queries all take the id from here, so they name the entity in
  // the same way.
  if (CExtensibleID* id = entity.Ids().ExtensibleId()) return _variant_t(id->ToString().GetString());
  return _variant_t(entity.Ids().Id());
}

}  // namespace

// Builds the request, sends it and applies the reply under one hold of the object's lock. changed
// becomes true when the server's reply brought newer data into the entity.
HRESULT CKxBaseField::_LockObject(const CRemApiLinkXPtr& link, bool* changed) {
  if (!changed) return E_POINTER;
  *changed = false;
  LockGuard guard(*this);
  try {
    CBstr request;
    HRESULT hr = BuildLockRequest(request, link);
    // S_FALSE from the builder means that no lock is needed, and it is passed on. A caller that
    // gets S_FALSE knows that nothing was sent.
    if (hr != S_OK) return hr;
    CBstr reply;
    hr = SendLockRequest(request, reply, link);
    if (FAILED(hr)) return hr;
    hr = ApplyLockReply(reply, changed);
    return FAILED(hr) ? hr : S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::BuildLockRequest(CBstr& request, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    // The staleness test is reached only by entities that take locks; one whose lock is still
    // fresh sends no request.
    if (!TakesServerLocks(*this) || !IsLockStale(TableName(), link)) return S_FALSE;
    CBstr key;
    if (!Global::LockKeyText(LockId(*this), key))
      return MakeError(E_INVALIDARG, u"The object's id is empty.", GUID_NULL, GUID_NULL);
    BSTR stamp = nullptr;
    // The null item keeps this internal read from firing item events. An empty stamp gives
    // S_FALSE, which is accepted and sent as an empty version.
    HRESULT hr = GetFieldString(Type().versionStampFieldName_, &stamp, nullptr, link, true);
    CBstr version(stamp, false);
    if (FAILED(hr)) return hr;
    CBstrList filled;
    // Names only the levels already filled, and not the local one. Each entry is itself a comma
    // list, so "A,B" and "C" are joined to "A,B,C".
    for (int level = 0; level < kLocalLevel; ++level) {
      if (levels_[level].set.IsNull() || !levels_[level].set->IsFilled()) continue;
      CBstr names;
      hr = GetLevelFieldNames(level, names);
      if (FAILED(hr)) return hr;
      if (!names.IsEmpty()) filled.push_back(names);
    }
    CFRec record;
    record.AddItem(u"TYPE", TableName());
    record.AddItem(u"KEY", key);
    record.AddItem(u"VERSION", version);
    record.AddItem(u"FIELDS", CBstr(filled, u','));
    request = record.GetRecordString();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::SendLockRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  return SendObjectLock(link, request, reply);
}

HRESULT CKxBaseField::ApplyLockReply(const CBstr& reply, bool* changed) {
  if (!changed) return E_POINTER;
  LockGuard guard(*this);
  try {
    CBstr data;
    HRESULT hr = ParseLockState(reply, TableName(), LockId(*this), data);
    if (FAILED(hr)) return hr;
    CFRec record;
    record.Open(data);
    // A reply without a record means that the entity's data is still current, so the map is left
    // alone.
    if (record.ReadRecord() != 1) {
      *changed = false;
      return S_OK;
    }
    // The server's fields go into the map before Undo is called. changed is set only once Undo has
    // succeeded.
    if (const WCHAR* fields = record.GetValue(u"FIELDS")) fields_.LoadRecord(fields);
    hr = Undo();
    if (FAILED(hr)) return hr;
    *changed = true;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// S_FALSE tells that this entity takes no server lock and nothing was sent.
HRESULT CKxBaseField::_UnLockObject(const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  if (!TakesServerLocks(*this)) return S_FALSE;
  return UnLockObject(link, TableName(), LockId(*this));
}

// An entity that takes no locks answers not locked with S_FALSE, without asking the server.
HRESULT CKxBaseField::_get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  LockGuard guard(*this);
  if (!TakesServerLocks(*this)) {
    *locked = VARIANT_FALSE;
    return S_FALSE;
  }
  return get_IsLocked(locked, link, TableName(), LockId(*this));
}

// The holder is asked for only when the entity is locked. Otherwise both strings are allocated
// empty and the query's own result is returned, so the caller frees them even after a failure.
HRESULT CKxBaseField::_GetLockParams(const CRemApiLinkXPtr& link, BSTR* user, BSTR* machine) {
  if (!user || !machine) return E_POINTER;
  LockGuard guard(*this);
  VARIANT_BOOL locked = VARIANT_FALSE;
  HRESULT hr = _get_IsLocked(link, &locked);
  if (hr == S_OK && locked == VARIANT_TRUE) return GetLockParams(user, machine, link, TableName(), LockId(*this));
  *user = SysAllocString(u"");
  *machine = SysAllocString(u"");
  return hr;
}

HRESULT CKxBaseField::AutoLockBeforeChange(const CRemApiLinkXPtr& link, const CBstr& /*name*/) {
  LockGuard guard(*this);
  // Once a field is modified the first change has passed, and no further lock is tried. Locking
  // before that change also means that the Undo in ApplyLockReply finds no modified field to
  // discard.
  if (fields_.AnyModified() || IsVirtual() || Type().entityType_ == 0) return S_OK;
  bool changed = false;
  // S_FALSE may come back when no lock was needed, so callers should test for failure and not for
  // S_OK.
  return _LockObject(link, &changed);
}
