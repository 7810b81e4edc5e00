// The post of one entity: the record of its changes (_BeforePost_, and the batch form a list
// collects) and the reply applied to it (_AfterPost_). Each holds the entity lock for its whole
// run, item events included.
#include <algorithm>
#include <exception>
#include <vector>

#include "metadata_entity_subtypes.h"
#include "runtime_errors.h"
#include "connection/lock_key.h"
#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "framework/kx_base_field.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "metadata/system_fields.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr UINT kEventRefusedText = 429;    // "This method is disabled by event handler."
constexpr UINT kCreateFailedText = 218;    // "Server failed to create requested object"
constexpr UINT kVirtualFatherText = 253;   // "No post allowed for object that has virtual father."
constexpr UINT kRequiredBlankText = 254;   // "Required field <%s> can not be empty or SPACE filled."

// A VARIANT that carries the entity's COM object to an item event (an empty one without it).
_variant_t ItemVariant(IDispatch* item) { return item ? _variant_t(item, true) : _variant_t(); }

// The names of the map's fields of the fetched levels that pass `take`, in name order, so that
// a record lists them the same way on every post.
template <class Take>
std::vector<CBstr> FetchedFields(const CFieldMap& fields, Take take) {
  std::vector<CBstr> names;
  for (const auto& [name, entry] : fields.All()) {
    // The test is strict: a field at kLocalLevel or above stays out of the records built here,
    // even when it is modified.
    if (entry.level < CKxBaseField::kLocalLevel && take(entry)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const CBstr& a, const CBstr& b) { return lstrcmpW(a, b) < 0; });
  return names;
}

// (name, current value) of every modified field of the fetched levels; empty text when none.
CBstr NewValuesRecord(const CFieldMap& fields) {
  CFRec record;
  for (const CBstr& name : FetchedFields(fields, [](const FieldEntry& e) { return e.modified; }))
    record.AddItem(name, fields.Get(name)->current);
  // Callers take the empty text as "nothing changed". A field changed to an empty value still
  // counts as modified and is handed to the record.
  return record.GetNumberOfAttributes() ? record.GetRecordString() : CBstr();
}

// (name, old value) of every modified field of the fetched levels whose old value was not empty;
// "*" when there is none.
CBstr OldValuesRecord(const CFieldMap& fields) {
  // If STATUS goes from "Open" to "Closed" and OWNER from empty to "ann", the new values name both
  // fields but this record names only STATUS. If OWNER alone changed, the answer is "*".
  CFRec record;
  for (const CBstr& name :
       FetchedFields(fields, [](const FieldEntry& e) { return e.modified && !e.old.IsEmpty(); }))
    record.AddItem(name, fields.Get(name)->old);
  return record.GetNumberOfAttributes() ? record.GetRecordString() : CBstr(u"*");
}

// Loads the items of a reply's field record whose fields the entity has not changed meanwhile.
void LoadUnmodifiedFields(CFieldMap& fields, const WCHAR* recordText) {
  CFRec replied;
  replied.Open(recordText);
  if (replied.ReadRecord() != 1) {
    fields.LoadRecord(recordText);  // raises what a malformed record raises
    return;
  }
  // The record is rebuilt without the modified fields. If the reply holds A and B and A is marked
  // modified, only B is loaded and A keeps the entity's value.
  CFRec kept;
  for (int i = 0; i < replied.GetNumberOfAttributes(); ++i) {
    const WCHAR* name = replied.GetAttributeName(i);
    if (!fields.IsModified(name)) kept.AddItem(name, replied.GetValuePos(i));
  }
  fields.LoadRecord(kept.GetRecordString());
}

// A blank mask counts as "0".
CBstr MaskOrZero(const CBstr& mask) { return mask.IsBlank() ? CBstr(u"0") : mask; }

}  // namespace

// Walks required_ and fails with FIELD_E_REQUIRED at the first field that is blank both in
// newValues and in the field map. Both callers use it only for an entity about to be created. With
// subtypeRule, fields that do not matter to the entity's subtype are passed over.
HRESULT CKxBaseField::CheckRequiredFields(const CBstr& newValues, IDispatch* item, const CRemApiLinkXPtr& link,
                                          bool subtypeRule) {
  HRESULT hr = EnsureFieldDefinitions(link);
  if (FAILED(hr)) return hr;
  CComPtr<CSystemFields> systemFields;
  GetSystemFields(link, systemFields);
  CKxUserSession* session = link.UserSession();
  const CBstr userMask = MaskOrZero(session ? session->Group() : CBstr());
  CLoginInfo* login = link.LoginInfo();
  // The bypass only silences the final refusal. Errors from the field definitions or the subtype
  // are still returned.
  const bool bypass = login && login->FieldCheckBypass();
  CFRec values;
  values.Open(newValues);
  if (!newValues.IsEmpty()) values.ReadRecord();
  CComPtr<IEntitySubtype> subtype;
  // The subtype is fetched once for the whole loop. It may succeed and still be null, and then
  // only the fields marked as cross-subtype are checked.
  if (subtypeRule && !Type().subtypeFieldName_.IsEmpty()) {
    hr = get_EntitySubtype(&subtype, link, item);
    if (FAILED(hr)) return hr;
  }
  for (const auto& [column, flag] : required_) {
    if (!flag) continue;
    const CBstr name(column.c_str());
    if (subtypeRule) {
      if (!Type().subtypeFieldName_.IsEmpty()) {
        if (!subtype) {
          if (_wtol(systemFields->GetFieldProperty(name, u"SF_IS_CROSS_SUBTYPE")) == 0) continue;
        } else {
          VARIANT_BOOL relevant = VARIANT_FALSE;
          CComBSTR field(name.GetString());
          hr = subtype->IsFieldRelevantToSubtype(field, &relevant);
          if (FAILED(hr)) return hr;
          if (relevant != VARIANT_TRUE) continue;
        }
      }
      // This field is exempt only under subtypeRule, so the batch form, which passes false, does
      // check it.
      if (name.CompareNoCase(u"TC_TEST_ORDER") == 0) continue;
    }
    const WCHAR* given = values.GetValue(name);
    CBstr value(given ? given : u"");
    if (!value.IsBlank()) continue;
    const CBstr inNew = MaskOrZero(systemFields->GetFieldProperty(name, u"SF_IS_VISIBLE_IN_NEW_BUG"));
    const CBstr forGroups = MaskOrZero(systemFields->GetFieldProperty(name, u"SF_IS_VISIBLE_FOR_GROUPS"));
    // The masks are compared as text after blanks became "0". A user mask of "0" with a blank
    // SF_IS_VISIBLE_FOR_GROUPS gives "0" and "0", so the field is skipped; a user mask of "4"
    // never skips one. The new-entity mask counts only for entity type 2.
    const bool hiddenInNew = Type().entityType_ == 2 && userMask.Compare(u"0") == 0 && inNew.Compare(u"0") == 0;
    const bool hiddenForGroups = userMask.Compare(u"0") == 0 && forGroups.Compare(u"0") == 0;
    if (hiddenInNew || hiddenForGroups) continue;
    // A value held without a modified mark is absent from newValues, so the map is asked before
    // the field is refused.
    fields_.CurrentValue(name, value);
    if (value.IsBlank() && !bypass)
      return MakeFormatKxErrorId(FIELD_E_REQUIRED, kRequiredBlankText,
                                 systemFields->GetFieldProperty(name, u"SF_USER_LABEL"), CBstr());
  }
  return S_OK;
}

// Builds the record of a single post. S_OK means there is a record to send; S_FALSE means a stored
// entity has no changes, and PostEx then stops without calling the server. An entity that is still
// virtual is always taken further, even with no field set, because it has to be created.
HRESULT CKxBaseField::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    const bool stored = !IsVirtual();
    if (stored) {
      CComBSTR table(TableName().GetString());
      // The event comes before the changes are collected, so a field the handler changes is still
      // included in this post. It is raised only for a stored entity, and a refusal leaves the
      // record untouched.
      if (link.Fire_OnUpdatingItem(table, ItemVariant(item)) == VARIANT_FALSE)
        return MakeKxErrorId(EVENT_ERR_DISABLE, kEventRefusedText);
    }
    const CBstr newValues = NewValuesRecord(fields_);
    if (newValues.IsEmpty() && stored) {
      record.Empty();
      CBstr key;
      // With nothing to post, the record carries just the type and lock key of an entity that is
      // locked and set to unlock itself. In other cases it stays empty.
      if (autoUnlock_ && IsLocked() && Global::LockKeyText(ids_.Id(), key)) {
        CFRec unlock;
        unlock.AddItem(u"TYPE", TableName());
        unlock.AddItem(u"KEY", key);
        record = unlock.GetRecordString();
      }
      return S_FALSE;
    }
    CFRec out;
    // Items already in the caller's record are kept and the new ones follow them. Only a negative
    // read result is refused.
    out.Open(record);
    if (!record.IsEmpty() && out.ReadRecord() < 0)
      return MakeError(E_INVALIDARG, u"The post record is not a field record.", GUID_NULL, GUID_NULL);
    // An entity whose owner is not stored yet cannot be posted. The flag is dropped in OnNotify
    // when the owner sends its kOwnerStored event.
    if (virtualFather_) return MakeKxErrorId(KxOLE_VIRTUAL_FATHER, kVirtualFatherText);
    if (!stored) {
      HRESULT hr = CheckRequiredFields(newValues, item, link, true);
      if (FAILED(hr)) return hr;
      out.AddItem(u"METHOD", u"CREATE");
      if (!newValues.IsEmpty()) out.AddItem(u"NEW_VALUES", newValues);
    } else {
      out.AddItem(u"METHOD", u"POST");
      out.AddItem(u"ID", CBstr(ids_.Id()));
      // No test for empty text is needed here: a stored entity without new values has already
      // returned S_FALSE.
      out.AddItem(u"NEW_VALUES", newValues);
      out.AddItem(u"OLD_VALUES", OldValuesRecord(fields_));
      // _AfterPost_ clears the local lock state on the same autoUnlock_ flag, so the two must
      // agree.
      if (autoUnlock_) out.AddLong(u"UNLOCK", 1);
    }
    // The caller's record is replaced only at the end, so the failures above leave it as it was.
    record = out.GetRecordString();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Appends one entity to a record that collects several. On S_FALSE or a failure the collected text
// is unchanged, so the caller can go on to the next entity with the same record. Unlike
// _BeforePost_, it raises no item event and checks required fields without the subtype rule.
HRESULT CKxBaseField::BuildBatchPostRecord(CBstr& record, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    const bool stored = !IsVirtual();
    const CBstr newValues = NewValuesRecord(fields_);
    if (stored && newValues.IsEmpty()) return S_FALSE;
    CFRec out;
    out.Open(record);
    // The collecting record's earlier entities are kept as they are; items follow them.
    out.ClearItemList();
    out.AddItem(u"TYPE", TableName());
    out.AddItem(u"ID", CBstr(ids_.Id()));
    if (!stored) {
      HRESULT hr = CheckRequiredFields(newValues, nullptr, link, false);
      if (FAILED(hr)) return hr;
      out.AddItem(u"METHOD", u"CREATE");
      if (!newValues.IsEmpty()) {
        // A creation sends every fetched field, not just the modified ones, as soon as one is
        // modified. The id field is left out because ID already carries it.
        CFRec all;
        for (const CBstr& name : FetchedFields(fields_, [](const FieldEntry&) { return true; })) {
          if (name.CompareNoCase(Type().idFieldName_) == 0) continue;
          all.AddItem(name, fields_.Get(name)->current);
        }
        out.AddItem(u"NEW_VALUES", all.GetRecordString());
      }
    } else {
      out.AddItem(u"METHOD", u"POST");
      out.AddItem(u"NEW_VALUES", newValues);
      out.AddItem(u"OLD_VALUES", OldValuesRecord(fields_));
      if (autoUnlock_) out.AddLong(u"UNLOCK", 1);
    }
    out.WriteRecord();
    record = CBstr(out.Buffer());
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::_AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  try {
    // A list's notice that it released the entity's lock; never a reply record, which begins
    // with "{". The entity's COM object passes itself as the item, so the item does not tell.
    if (reply.Compare(u"UNLOCK_LIST_ENTITIES") == 0) {
      locked_ = false;
      ResetLockState();
      return S_OK;
    }
    // IsVirtual must be read before the reply is applied, since ApplyCreateReply clears it.
    HRESULT result = IsVirtual() ? ApplyCreateReply(reply, item, link) : ApplyPostReply(reply, item, link);
    // This runs even when result is a failure. PostEx gets here only after _DoPost_ succeeded, so
    // the server has already handled the post.
    if (autoUnlock_) {
      locked_ = false;
      ResetLockState();
    }
    return result;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Turns the virtual entity into a stored one: it takes the new id, moves subscriptions and cache
// entry to the new key, tells the dependents and then raises the add event. A reply without a
// usable id is refused before anything of the entity changes.
HRESULT CKxBaseField::ApplyCreateReply(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  // Taken before the id changes, because the subscriptions and the cache still know the entity by
  // this key.
  const CEntityKey oldKey = EntityKey();
  CFRec answer;
  answer.Open(reply);
  if (answer.ReadRecord() != 1) return MakeKxErrorId(ITEM_E_NO_ADD, kCreateFailedText);
  const WCHAR* idText = answer.GetValue(u"ID");
  CBstr newIdText;
  if (Type().idKind_ == VT_BSTR) {
    newIdText = idText ? idText : u"";
    if (newIdText.IsEmpty()) return MakeKxErrorId(ITEM_E_NO_ADD, kCreateFailedText);
    ids_.SetId(_variant_t(newIdText.GetString()));
  } else {
    const LONG id = answer.GetLongValue(u"ID");
    if (id < 1) return MakeKxErrorId(ITEM_E_NO_ADD, kCreateFailedText);
    newIdText = CBstr(static_cast<int>(id));
    // An existing extensible id only gets the new number; without one, a new one is built from the
    // session's domain and project, which is why a session is needed here.
    if (CExtensibleID* extensible = ids_.ExtensibleId()) {
      extensible->SetID(id);
    } else {
      CKxUserSession* session = link.UserSession();
      if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
      ids_.ReplaceExtensibleId(
          std::make_unique<CExtensibleID>(session->DomainName(), session->ProjectName(), id, TableName()));
    }
    ids_.SetId(_variant_t(static_cast<int>(id)));
  }
  if (!Type().idFieldName_.IsEmpty()) fields_.StoreServerValue(Type().idFieldName_, newIdText);
  // A new entity starts at stamp "0", and ApplyPostReply adds one for each later post. It is set
  // before the reply's fields are loaded, so a stamp in the reply can replace it.
  if (!Type().versionStampFieldName_.IsEmpty()) fields_.StoreServerValue(Type().versionStampFieldName_, u"0");
  if (const WCHAR* replied = answer.GetValue(u"FIELDS")) LoadUnmodifiedFields(fields_, replied);

  // From here on the entity counts as stored and its next post is an update. The failures returned
  // below do not turn it back.
  SetVirtual(false);
  const CEntityKey newKey = EntityKey();
  const CBstr newObjectKey = newKey.id;
  if (!projectData_.IsNull()) {
    // The rename has to precede NotifyDependents, which looks up the dependents by the entity's
    // current key, now the new one.
    HRESULT hr = projectData_->RenameSubscriptionKey(oldKey, newKey);
    if (FAILED(hr)) return hr;
    if (CDispCache* cache = projectData_->FindObjectCache(TableName()))
      CDispCache::ChangeKey(*cache, oldKey.id, newKey.id);
  }
  CBstr text = newObjectKey;
  // Event 9 is kOwnerStored: each dependent that receives it drops its virtualFather_ flag and can
  // then be posted itself. Only a negative answer stops the creation, so S_FALSE is fine.
  const LONG notified = NotifyDependents(9, text, const_cast<CRemApiLinkXPtr*>(&link));
  if (notified < 0) return notified;
  HRESULT hr = AfterCreate(reply, link);
  if (FAILED(hr)) return hr;
  if (!projectData_.IsNull()) {
    if (CDispCache* cache = projectData_->FindObjectCache(TableName()))
      CDispCache::Lookup(*cache, oldKey.id, newKey.id);
  }
  CComBSTR table(TableName().GetString());
  link.Fire_OnAddItem(table, ItemVariant(item));
  // The marks are cleared after the event, so its handler can still see which fields were
  // modified.
  fields_.ClearAllModified();
  return S_OK;
}

HRESULT CKxBaseField::ApplyPostReply(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  const CBstr& stampField = Type().versionStampFieldName_;
  CBstr nextStamp;
  if (!stampField.IsEmpty()) {
    CBstr previous;
    fields_.CurrentValue(stampField, previous);
    // The next stamp is worked out locally: "7" becomes "8", and a blank stamp reads as 0 and
    // becomes "1".
    nextStamp = CBstr(static_cast<int>(_wtol(previous) + 1));
    fields_.StoreServerValue(stampField, nextStamp);
  }
  if (!projectData_.IsNull()) {
    try {
      projectData_->RemoveCachedData(TableName(), GetObjectKey(), 0);
    } catch (...) {
      // The server has already taken the changes, so the marks are cleared on this path too; if
      // they stayed, the next post would send the same values again.
      fields_.ClearAllModified();
      return ErrorFromCurrentException();
    }
  }
  // A reply that is empty or not a record is no error; the entity then keeps the values it has.
  if (CFRec::IsRecordText(reply.IsEmpty() ? nullptr : reply.GetString())) {
    CFRec answer;
    answer.Open(reply);
    if (answer.ReadRecord() == 1) {
      // Unlike a creation, this loads every replied field, including those marked modified, so the
      // server's values win.
      if (const WCHAR* replied = answer.GetValue(u"FIELDS")) fields_.LoadRecord(replied);
    }
  }
  // Stored a second time because the replied fields may have included the stamp and overwritten
  // it.
  if (!stampField.IsEmpty()) fields_.StoreServerValue(stampField, nextStamp);
  CComBSTR table(TableName().GetString());
  link.Fire_OnUpdateItem(table, ItemVariant(item));
  fields_.ClearAllModified();
  return S_OK;
}
