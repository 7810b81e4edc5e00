// CKxBaseParameterValue and CParameterValue.
#include "testplan/parameter_value.h"

#include <string>

#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "framework/bound_entity_data.h"
#include "framework/notify_events.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "metadata/object_type_manager.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"
#include "testplan/owner_notification.h"
#include "testplan/parameter_members.h"

namespace {

constexpr WCHAR kParameterValueLockText[] = u"ADD_PARAMVALUE1";
constexpr WCHAR kActualValueField[] = u"SP_PARAM_ACTUAL_VALUE";
constexpr UINT kIllegalPutFieldText = 622;  // "An Illegal put_field command was received (...)."
// These two owner types get constants because _get_IsLocked has a lock holder to ask for just
// these two.
constexpr LONG kDesignStepOwner = 4;
constexpr LONG kTestInstanceOwner = 12;

// The number a VARIANT holds (a number, or a text of one); -1 otherwise.
LONG ValueOwnerNumber(const VARIANT& value) {
  _variant_t number;
  // A text such as "abc" or a VT_NULL fails the conversion and gives -1, the value the
  // ParameterValueOwner members start with. VT_EMPTY converts without error and gives 0.
  if (FAILED(VariantChangeType(&number, &value, 0, VT_I4))) return -1;
  return number.lVal;
}

// A null text counts as blank, and so does one of spaces, tabs and line ends; "0" does not.
// _AfterPost_ uses this to decide whether a posted value must be read again.
bool IsBlankValue(const CBstr& text) {
  for (const WCHAR* c = text.GetString(); c && *c; ++c) {
    if (*c != u' ' && *c != u'\t' && *c != u'\r' && *c != u'\n') return false;
  }
  return true;
}

// The five elements of the factory's item data; false for anything else.
bool ReadValueOwner(const VARIANT& data, ParameterValueOwner& owner) {
  // The type must match exactly, because the elements are read below as VARIANTs; an array of
  // another type would be misread.
  if (data.vt != (VT_ARRAY | VT_VARIANT) || !data.parray) return false;
  // Only the distance between the bounds counts, so arrays indexed 0 to 4 and 1 to 5 both pass as
  // five elements. The starting values 0 and -1 describe an empty array.
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(data.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(data.parray, 1, &upper)) ||
      upper - lower != 4)
    return false;
  VARIANT* elements = nullptr;
  // The array stays locked from here until SafeArrayUnaccessData, so nothing in between may return
  // or let an exception out.
  if (FAILED(SafeArrayAccessData(data.parray, reinterpret_cast<void**>(&elements)))) return false;
  bool read = true;
  try {
    // The positions are a contract with CParameterValueFactory::InitNewItem, which builds the
    // array; a change of order has to be made on both sides.
    owner.ownerId = ValueOwnerNumber(elements[0]);
    owner.ownerType = ValueOwnerNumber(elements[1]);
    owner.key1 = ValueOwnerNumber(elements[2]);
    owner.key3 = ValueOwnerNumber(elements[3]);
    owner.ownerKey = elements[4].vt == VT_EMPTY || elements[4].vt == VT_NULL ? CBstr() : CBstr(elements[4]);
  } catch (...) {
    // Members read before the failure stay changed in the caller's struct, so callers pass a
    // scratch one, as InitNewItem does.
    read = false;  // an element without a text form
  }
  SafeArrayUnaccessData(data.parray);
  return read;
}

}  // namespace

CKxBaseParameterValue::CKxBaseParameterValue(const CObjectTypeInfo* type) : CKxBaseField(type) {}

CBstr CKxBaseParameterValue::WithValuePlaceholders(const CBstr& fields, LONG recordId,
                                                   const ParameterValueOwner& owner) {
  CFRec record(fields);
  // A text that cannot be read as a record goes back unchanged rather than as an error.
  if (record.ReadRecord() < 0) return fields;
  const WCHAR* rowId = record.GetValue(u"SP_ID");
  // An SP_ID of "7" means the owner's join found a row and nothing is touched; a missing one, "0",
  // "-1" or a text without a number gets the placeholders.
  if (rowId && _wtol(rowId) >= 1) return fields;
  record.SetValue(u"SP_OWNER_ID", CBstr(static_cast<int>(owner.ownerId)).GetString());
  record.SetValue(u"SP_TEST_PARAM_ID", CBstr(static_cast<int>(recordId)).GetString());
  // An actual value already in the record is kept, while the other four items are set whatever
  // they held.
  if (!record.IsAttribute(kActualValueField)) record.AddItem(kActualValueField, u"");
  record.SetValue(u"SP_ENTITY", Global::GetObjectTypeManager().GetTableName(owner.ownerType).GetString());
  // This -1 is what later makes _BeforePost_ choose CREATE and _AfterPost_ look for a new id in
  // the reply.
  record.SetValue(u"SP_ID", u"-1");
  return record.GetRecordString();
}

void CKxBaseParameterValue::OnInitializing(const CRemApiLinkXPtr& link, bool, bool, bool, const VARIANT&) {
  KxTakeLinkOfFactory<CParameterValue>(*this, link);
}

ParameterValueOwner CKxBaseParameterValue::Owner() {
  LockGuard guard(*this);
  // The caller gets a copy, which it can go on using after the entity lock is released.
  return owner_;
}

CBstr CKxBaseParameterValue::OwnerTable() {
  // Owner() has released the lock by the time the table name is looked up.
  return Global::GetObjectTypeManager().GetTableName(Owner().ownerType);
}

HRESULT CKxBaseParameterValue::InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  const HRESULT hr = CKxBaseField::InitNewItem(id, link);
  if (FAILED(hr)) return hr;
  ParameterValueOwner owner;
  // The array is read into a local first, so one that fails halfway leaves owner_ whole.
  if (ReadValueOwner(id, owner)) owner_ = owner;
  return hr;
}

HRESULT CKxBaseParameterValue::put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                         const CRemApiLinkXPtr& link) {
  if (!name || lstrcmpiW(name, kActualValueField) != 0)
    return MakeKxErrorId(KxAPI_PARAM_VALUE_ILLEGAL_PUT_FIELD, kIllegalPutFieldText);
  // The constant is passed on instead of the caller's spelling, so the generic setter sees one
  // form of the name whatever case was used.
  return CKxBaseField::put_Field(kActualValueField, value, item, link);
}

HRESULT CKxBaseParameterValue::_LockObject(const CRemApiLinkXPtr& link, bool* changed) {
  if (!changed) return E_POINTER;
  *changed = false;
  CBstr text(kParameterValueLockText);
  const LONG answer = NotifyDependents(NotifyEvent::kLockOwner, text, const_cast<CRemApiLinkXPtr*>(&link));
  return answer < 0 ? answer : S_OK;
}

HRESULT CKxBaseParameterValue::_UnLockObject(const CRemApiLinkXPtr& link) {
  CBstr text(kParameterValueLockText);
  const LONG answer = NotifyDependents(NotifyEvent::kUnlockOwner, text, const_cast<CRemApiLinkXPtr*>(&link));
  return answer < 0 ? answer : S_OK;
}

HRESULT CKxBaseParameterValue::_get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  LockGuard guard(*this);
  if (IsVirtual()) return S_FALSE;
  LONG key = -1;
  CBstr table;
  if (owner_.ownerType == kDesignStepOwner) {
    key = owner_.key1;
    table = CBstr(u"TEST");
  } else if (owner_.ownerType == kTestInstanceOwner) {
    key = owner_.ownerId;
    table = CBstr(u"TESTCYCL");
  } else {
    return S_FALSE;
  }
  // An extensible id is rewritten with the lock holder's number and table, otherwise the bare
  // number is used. A value of a design step in test 25, for example, asks about TEST with 25, not
  // about the step.
  const CExtensibleID* own = Ids().ExtensibleId();
  const _variant_t id = own ? _variant_t(CExtensibleID::ReplaceNumericId(own->ToString(), key, table).GetString())
                            : _variant_t(key);
  return get_IsLocked(locked, link, table, id);
}

HRESULT CKxBaseParameterValue::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  // The lock is held over all the reads so that the six fields and owner_ describe the same state
  // in the record.
  LockGuard guard(*this);
  try {
    // The order matters: the code below picks the values by index, from 0 for SP_ID to 5 for
    // TP_NAME.
    static constexpr const WCHAR* kRead[] = {u"SP_ID", u"SP_ENTITY", kActualValueField, u"SP_TEST_PARAM_ID",
                                             u"SP_OWNER_ID", u"TP_NAME"};
    CBstr values[6];
    for (int index = 0; index < 6; ++index) {
      BSTR value = nullptr;
      const HRESULT hr = GetFieldString(CBstr(kRead[index]), &value, item, link);
      values[index] = CBstr(value, false);
      if (FAILED(hr)) return hr;
    }
    const CBstr& rowId = values[0];
    const CBstr& entity = values[1];
    const CBstr& actual = values[2];
    const CBstr ownerTable = Global::GetObjectTypeManager().GetTableName(owner_.ownerType);
    CFRec post;
    post.AddItem(u"ID", rowId);
    post.AddItem(u"TABLE_NAME", kTable);
    CFRec newValues;
    newValues.AddItem(kActualValueField, actual);
    // The actual value travels twice, nested here as a record text and again as an item of its own
    // below.
    post.AddItem(u"NEW_VALUES", newValues.GetRecordString());
    post.AddLong(u"TP_TEST_ID", owner_.key1);
    // OWNER_ID carries the parameter's id here (SP_TEST_PARAM_ID), whereas SendFetchRequest puts
    // the owner's id under the same name.
    post.AddItem(u"OWNER_ID", values[3]);
    post.AddItem(kActualValueField, actual);
    // A row of another table is not the owner's own to change. With SP_ID 57 and SP_ENTITY "TEST"
    // but an owner table of "TESTCYCL", the value is posted as CREATE for this owner, although ID
    // still holds 57. The same row seen by a test owner goes out as POST.
    if (_wtol(rowId.GetString() ? rowId.GetString() : u"") < 1 || entity.CompareNoCase(ownerTable) != 0) {
      post.AddItem(u"METHOD", u"CREATE");
      post.AddLong(u"SP_ORIGIN_TEST", -1);
      post.AddItem(u"SP_PARAM_NAME", values[5]);
      post.AddItem(u"SP_TEST_PARAM_ID", values[3]);
      post.AddItem(u"SP_ENTITY", ownerTable);
      // A new row takes its owner from owner_, while the POST branch sends back the SP_OWNER_ID
      // read from the row.
      post.AddLong(u"SP_OWNER_ID", owner_.ownerId);
    } else {
      post.AddItem(u"METHOD", u"POST");
      post.AddItem(u"OLD_VALUES", u"*");
      post.AddItem(u"SP_ENTITY", entity);
      post.AddItem(u"SP_OWNER_ID", values[4]);
    }
    record = post.GetRecordString();
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseParameterValue::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    CComBSTR answer;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"PostSimpleKeyEntity"), CComBSTR(record.GetString()),
                                              &answer);
    // The reply is assigned after the call has come back, so a failed post leaves the caller's
    // text as it was.
    reply = KxBstrText(answer);
    // This handler must stand before the general one, which would otherwise swallow the server's
    // own error and report the unexpected one.
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

HRESULT CKxBaseParameterValue::_AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  ParameterValueOwner owner;
  try {
    // The lock covers this try block alone. The owner is copied out so that it can be notified
    // further down with the lock released.
    LockGuard guard(*this);
    owner = owner_;
    const CBstr ownerTable = Global::GetObjectTypeManager().GetTableName(owner.ownerType);
    CBstr values[3];
    static constexpr const WCHAR* kRead[] = {u"SP_ID", u"SP_ENTITY", kActualValueField};
    for (int index = 0; index < 3; ++index) {
      BSTR value = nullptr;
      const HRESULT hr = GetFieldString(CBstr(kRead[index]), &value, item, link);
      values[index] = CBstr(value, false);
      if (FAILED(hr)) return hr;
    }
    // SP_ID has not been updated for this post yet, so a positive number means that the value
    // already showed a row before it.
    const LONG rowId = _wtol(values[0].GetString() ? values[0].GetString() : u"");
    bool reload = false;
    if (rowId > 0) {
      // If that row belonged to another table, _BeforePost_ sent CREATE and the old id no longer
      // fits, so the fields are read again. A blank value on the owner's own row is read again
      // too.
      reload = values[1].CompareNoCase(ownerTable) != 0 || IsBlankValue(values[2]);
    } else {
      CFRec answer(reply);
      // A reply that cannot be read, has no ID or has one without a number gives 0, which leads to
      // the reload below instead of a failure.
      const LONG newId = answer.ReadRecord() > 0 && answer.GetValue(u"ID") ? _wtol(answer.GetValue(u"ID")) : 0;
      if (newId > 0) {
        // These fields bypass put_Field, which would refuse them. SP_ID goes last, so a failure
        // before it leaves the value still marked as having no row.
        HRESULT hr = PutLoadedFieldValue(CBstr(u"SP_ENTITY"), _variant_t(ownerTable.GetString()), link);
        if (SUCCEEDED(hr)) hr = PutLoadedFieldValue(CBstr(u"SP_OWNER_ID"), _variant_t(owner.ownerId), link);
        if (SUCCEEDED(hr)) hr = PutLoadedFieldValue(CBstr(u"SP_ID"), _variant_t(newId), link);
        if (FAILED(hr)) return hr;
      } else {
        reload = true;
      }
    }
    if (reload) {
      for (const WCHAR* field : {u"SP_ENTITY", u"SP_OWNER_ID", kActualValueField, u"SP_ID"}) {
        const HRESULT hr = ReloadFromDataCache(CBstr(field));
        if (FAILED(hr)) return hr;
      }
    }
  } catch (...) {
    return ErrorFromCurrentException();
  }
  CBstr text;
  // Each step runs only if the one before it succeeded: the owner is told, the generic after-post
  // runs, and the unlock event goes out last.
  HRESULT hr =
      Global::NotifyTestPlanOwner(link, owner.ownerType, owner.ownerId, NotifyEvent::kParametersChanged, text);
  if (FAILED(hr)) return hr;
  hr = CKxBaseField::_AfterPost_(reply, item, link);
  if (FAILED(hr)) return hr;
  // A negative answer from the unlock becomes the result of the whole after-post, even though the
  // owner has been told by then.
  return _UnLockObject(link);
}

HRESULT CKxBaseParameterValue::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  // The entity lock stays held during the server call as well, so other users of this value wait
  // for the reply.
  LockGuard guard(*this);
  try {
    // The incoming request is extended, not rebuilt, so the items the generic code put in are sent
    // along.
    CFRec record(request);
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    // The request names the parameters' table, not kTable, because a parameter without a value row
    // must still give a record.
    record.AddItem(u"TABLE_NAME", u"TEST_PARAMS");
    record.AddItem(u"SP_ENTITY", Global::GetObjectTypeManager().GetTableName(owner_.ownerType));
    record.AddLong(u"SP_OWNER_ID", owner_.ownerId);
    // The owner id goes out under three names. For step 31 of test 25, SP_OWNER_ID, OWNER_ID and
    // KEY2 are 31 and KEY1 is 25.
    record.AddLong(u"OWNER_ID", owner_.ownerId);
    record.AddLong(u"KEY1", owner_.key1);
    record.AddLong(u"KEY2", owner_.ownerId);
    record.AddLong(u"KEY3", owner_.key3);
    // A value without an extensible id gives a null pointer, the cast stays null, and the current
    // data is requested.
    const bool stored = dynamic_cast<const CVersionedID*>(Ids().ExtensibleId()) != nullptr;
    CComBSTR answer;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(stored ? u"GetHistStepParams" : u"GetSimpleKeyEntity"),
                                              CComBSTR(record.GetRecordString().GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseParameterValue::ApplyRefreshReply(const CBstr& record, const CBstr&) {
  LockGuard guard(*this);
  try {
    if (ProjectData().IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CFRec reader(record);
    // Anything but one record read, or a record without an ID, counts as nothing to cache and is
    // no error.
    if (reader.ReadRecord() != 1) return S_OK;
    const WCHAR* idText = reader.GetValue(u"ID");
    if (!idText || !*idText) return S_OK;
    const WCHAR* fields = reader.GetValue(u"FIELDS");
    // The placeholders go in before caching, so later reads find SP_ID -1 instead of a missing
    // field.
    const CBstr cached = WithValuePlaceholders(CBstr(fields ? fields : u""), _wtol(idText), owner_);
    CBstr key(idText);
    if (const CExtensibleID* own = Ids().ExtensibleId())
      key = CExtensibleID::ReplaceNumericId(own->ToString(), _wtol(idText), TableName());
    // The key must be built as in GetObjectKey, or the refreshed fields would be stored where the
    // value does not look. Parameter 12 with owner key "31" gives "12|31".
    key += u"|";
    key += owner_.ownerKey;
    ProjectData()->PutCachedData(TableName(), key, cached);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

CBstr CKxBaseParameterValue::GetObjectKey(const CBstr& hint) {
  // A hint is taken as a complete key; the owner key is not appended to it.
  if (!hint.IsEmpty()) return hint;
  LockGuard guard(*this);
  CBstr key = CKxBaseField::GetObjectKey();
  // Owners in the same test hold values for the same parameter ids, so without this suffix they
  // would share one cached entry.
  key += u"|";
  key += owner_.ownerKey;
  return key;
}

// ---- CParameterValue ----

HRESULT CParameterValue::get_Name(BSTR* pVal) {
  return KxGetTextMember<CKxBaseParameterValue>(this, "get_Name", u"TP_NAME", pVal);
}

HRESULT CParameterValue::get_Description(BSTR* pVal) {
  return KxGetTextMember<CKxBaseParameterValue>(this, "get_Description", u"TP_DESCRIPTION", pVal);
}

HRESULT CParameterValue::get_DefaultValue(VARIANT* pVal) {
  return KxParameterFieldMember<CKxBaseParameterValue>(this, "get_Field", u"TP_DEFAULT_VALUE", pVal);
}

HRESULT CParameterValue::get_ActualValue(VARIANT* pVal) {
  // The field is returned as it stands: an unset value is not replaced by the default, which
  // callers get from get_DefaultValue.
  return KxParameterFieldMember<CKxBaseParameterValue>(this, "get_Field", kActualValueField, pVal);
}

HRESULT CParameterValue::put_ActualValue(VARIANT newVal) {
  return KxEntityMember<CKxBaseParameterValue>(this, "put_Field", [&](CKxBaseParameterValue& data) {
    return data.put_Field(kActualValueField, newVal, KxImpl().Item(), Link());
  });
}

HRESULT CParameterValue::get_OwnerEntity(IDispatch** pVal) {
  // The result is cleared before the member body runs, so the caller has a null pointer on every
  // failure.
  if (pVal) *pVal = nullptr;
  return KxEntityMember<CKxBaseParameterValue>(this, "get_OwnerEntity", [&](CKxBaseParameterValue& data) -> HRESULT {
    if (!pVal) return E_POINTER;
    LONG id = -1;
    const HRESULT hr = data.GetFieldLong(CBstr(u"SP_OWNER_ID"), &id, KxImpl().Item(), Link());
    if (FAILED(hr)) return hr;
    // The type comes from owner_ and the id from the field. For a value without a row, the
    // placeholders have put the factory's owner id there.
    return LinkFactories::GetEntityByTypeCode(pVal, Link(), data.Owner().ownerType, id);
  });
}

HRESULT CParameterValue::get_IsUsed(VARIANT_BOOL* pVal) {
  return KxParameterIsUsedMember<CKxBaseParameterValue>(this, pVal);
}
