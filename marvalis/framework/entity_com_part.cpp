/*
 * Carries the COM members of an entity over to its CKxBaseField data object. Bind stores the link
 * and the data object; until then, members that need the data answer the NotBound error. Most
 * members go through Call, which fetches the data object and runs a short lambda on it, adding the
 * link and item_ where the data object's method takes them. Many null BSTRs become empty text on
 * the way in, and texts made here go out as new BSTRs that the caller frees. BindEntityData is the
 * entry from outside and passes both objects through VARIANTs to BindData.
 */
#include "framework/entity_com_part.h"

#include "kx/com/combstr.h"
#include "runtime/errors/make_error.h"
#include "runtime/strings/bstr_text.h"

namespace {

// COM treats a null BSTR as an empty string, so both reach the data object in the same form.
CBstr Text(BSTR text) { return CBstr(text ? text : u""); }

// The pointer of a by-reference VARIANT that carries one: E_POINTER for none, E_INVALIDARG for a
// by-reference VARIANT of another type.
HRESULT ByRefPointer(const VARIANT* value, void** pointer) {
  // A value without the by-reference bit or with a null byref stops here; only then is the exact
  // type compared. VT_BYREF | VT_VOID is 0x4000 | 24 = 0x4018, so VT_BYREF | VT_I4 (0x4003) passes
  // this line and gets E_INVALIDARG from the next.
  if (!value || !(value->vt & VT_BYREF) || !value->byref) return E_POINTER;
  if (value->vt != (VT_BYREF | VT_VOID)) return E_INVALIDARG;
  *pointer = value->byref;
  return S_OK;
}

}  // namespace

// The binding check runs inside the KxPartMethod body but before the member's lambda. An unbound
// entity therefore answers NotBound even for a null output pointer, if that pointer is tested only
// in the lambda.
template <class F>
HRESULT CEntityComPart::Call(const char* log, F&& call) {
  return KxPartMethod(site_, log, [&]() -> HRESULT {
    CKxBaseField* data = data_.Get();
    if (!data) return NotBound();
    return call(*data);
  });
}

HRESULT CEntityComPart::NotBound() const {
  return Global::MakeError(E_UNEXPECTED, u"The entity is not bound to its data.", source_, GUID_NULL);
}

HRESULT CEntityComPart::NotAvailable(const WCHAR* member) const {
  CBstr text(member);
  text += u" is not available yet.";
  return Global::MakeError(E_NOTIMPL, text.GetString(), source_, GUID_NULL);
}

// Both arguments are examined before either result is judged, and a missing pointer outranks a
// wrong type: a null link with data of type VT_BYREF | VT_I4 gives E_POINTER and E_INVALIDARG, and
// the answer is E_POINTER.
HRESULT CEntityComPart::BindData(VARIANT* link, VARIANT* data) {
  return KxPartMethod(site_, "BindData", [&]() -> HRESULT {
    void* linkPointer = nullptr;
    void* dataPointer = nullptr;
    HRESULT linkKind = ByRefPointer(link, &linkPointer);
    HRESULT dataKind = ByRefPointer(data, &dataPointer);
    if (linkKind == E_POINTER || dataKind == E_POINTER) return E_POINTER;
    if (FAILED(linkKind) || FAILED(dataKind)) return E_INVALIDARG;
    // VT_VOID says nothing of the type behind the pointer, so the caller must have stored exactly
    // these two types, as BindEntityData does.
    return Bind(*static_cast<const CRemApiLinkXPtr*>(linkPointer),
                *static_cast<const RefPtr<CKxBaseField>*>(dataPointer));
  });
}

HRESULT CEntityComPart::Bind(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data) {
  // Refused before anything is stored, so an earlier binding stays as it was.
  if (data.IsNull()) return E_POINTER;
  owner_.Link() = link;
  data_ = data;
  CComPtr<IUnknown> identity;
  // The data object gets the entity's IUnknown rather than item_, because identity is compared by
  // that pointer. Without item_, or if the query fails, the controlling unknown is not set but the
  // binding still succeeds.
  if (item_ && SUCCEEDED(item_->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity))))
    data_->SetControllingUnknown(identity);
  return S_OK;
}

// ---- IObjectLockingSupport, IObjectLockingSupport2 ----

HRESULT CEntityComPart::get_IsLocked(VARIANT_BOOL* locked) {
  return Call("_get_IsLocked", [&](CKxBaseField& d) { return d._get_IsLocked(Link(), locked); });
}

HRESULT CEntityComPart::LockObject(VARIANT_BOOL* locked) {
  return Call("_LockObject", [&](CKxBaseField& d) {
    if (!locked) return E_POINTER;
    // This flag is not passed on. The caller's flag follows the HRESULT alone: any success code,
    // S_FALSE included, gives VARIANT_TRUE.
    bool changed = false;
    HRESULT hr = d._LockObject(Link(), &changed);
    *locked = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

HRESULT CEntityComPart::UnLockObject() {
  return Call("_UnLockObject", [&](CKxBaseField& d) { return d._UnLockObject(Link()); });
}

HRESULT CEntityComPart::GetLockParams(BSTR* user, BSTR* machine) {
  return Call("_GetLockParams", [&](CKxBaseField& d) { return d._GetLockParams(Link(), user, machine); });
}

// ---- ILinkable ----

HRESULT CEntityComPart::get_BugLinkFactory(IDispatch** factory) {
  return KxPartMethod(site_, "get_BugLinkFactory", [&]() -> HRESULT {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    return Global::MakeError(E_NOTIMPL, u"BugLinkFactory is not available for this kind of entity.", source_,
                             GUID_NULL);
  });
}

HRESULT CEntityComPart::get_LinkFactory(IDispatch** factory) {
  return Call("get_LinkFactory", [&](CKxBaseField& d) { return d.get_LinkFactory(factory); });
}

HRESULT CEntityComPart::get_HasLinkage(VARIANT_BOOL* has) {
  // The refusal does not depend on the data object, so bound and unbound entities get the same
  // answer, with *has already set to VARIANT_FALSE.
  return KxPartMethod(site_, "get_HasLinkage", [&]() -> HRESULT {
    if (!has) return E_POINTER;
    *has = VARIANT_FALSE;
    return Global::MakeError(E_NOTIMPL, u"HasLinkage is not available for this kind of entity.", source_, GUID_NULL);
  });
}

HRESULT CEntityComPart::get_HasOthersLinkage(VARIANT_BOOL* has) {
  return Call("get_HasOthersLinkage", [&](CKxBaseField& d) { return d.get_HasOthersLinkage(has); });
}

// ---- _IEntitySupportBatchLock ----

HRESULT CEntityComPart::GetLockRecord(BSTR* record) {
  if (!record) return E_POINTER;
  *record = nullptr;
  CKxBaseField* data = data_.Get();
  if (!data) return NotBound();
  CBstr request;
  const HRESULT hr = data->BuildLockRequest(request, Link());
  // The comparison is with S_OK, so another success code such as S_FALSE also returns here with
  // *record still null. S_OK from this member therefore means that there is a record.
  if (hr != S_OK) return hr;
  *record = SysAllocStringLen(request.GetString(), static_cast<UINT>(request.GetLength()));
  return *record ? S_OK : E_OUTOFMEMORY;
}

HRESULT CEntityComPart::ApplyLockReply(BSTR reply, VARIANT_BOOL* changed) {
  if (changed) *changed = VARIANT_FALSE;
  CKxBaseField* data = data_.Get();
  if (!data) return NotBound();
  bool reloaded = false;
  const HRESULT hr = data->ApplyLockReply(KxBstrText(reply), &reloaded);
  // hr is not tested here, so a reload is reported even when ApplyLockReply answers a failure.
  // changed may be null.
  if (changed && reloaded) *changed = VARIANT_TRUE;
  return hr;
}

// ---- IBaseField ----

HRESULT CEntityComPart::get_Field(BSTR name, VARIANT* value) {
  return Call("get_Field", [&](CKxBaseField& d) { return d.get_Field(name, value, item_, Link(), true); });
}

HRESULT CEntityComPart::put_Field(BSTR name, VARIANT value) {
  return Call("put_Field", [&](CKxBaseField& d) { return d.put_Field(name, value, item_, Link()); });
}

HRESULT CEntityComPart::get_ID(VARIANT* id) {
  return Call("get_ID", [&](CKxBaseField& d) { return d.get_ID(id); });
}

HRESULT CEntityComPart::get_AutoPost(VARIANT_BOOL* autoPost) {
  return Call("get_AutoPost", [&](CKxBaseField& d) { return d.get_AutoPost(autoPost); });
}

HRESULT CEntityComPart::put_AutoPost(VARIANT_BOOL autoPost) {
  return Call("put_AutoPost", [&](CKxBaseField& d) { return d.put_AutoPost(autoPost); });
}

HRESULT CEntityComPart::Post() {
  return Call("Post", [&](CKxBaseField& d) { return d.Post(item_, Link()); });
}

HRESULT CEntityComPart::Refresh() {
  return Call("Refresh", [&](CKxBaseField& d) { return d.Refresh(Link(), true); });
}

HRESULT CEntityComPart::Undo() {
  return Call("Undo", [&](CKxBaseField& d) { return d.Undo(); });
}

HRESULT CEntityComPart::get_Modified(VARIANT_BOOL* modified) {
  return Call("get_Modified", [&](CKxBaseField& d) { return d.get_Modified(modified); });
}

HRESULT CEntityComPart::get_Virtual(VARIANT_BOOL* isVirtual) {
  return Call("get_Virtual", [&](CKxBaseField& d) { return d.get_Virtual(isVirtual); });
}

// ---- IBaseField2, IBaseField3, IBaseField4 ----

HRESULT CEntityComPart::get_AutoUnlock(VARIANT_BOOL* autoUnlock) {
  return Call("get_AutoUnlock", [&](CKxBaseField& d) { return d.get_AutoUnlock(autoUnlock); });
}

HRESULT CEntityComPart::put_AutoUnlock(VARIANT_BOOL autoUnlock) {
  return Call("put_AutoUnlock", [&](CKxBaseField& d) { return d.put_AutoUnlock(autoUnlock); });
}

// A null name becomes empty text here, while get_Field and put_Field hand the name on as it came.
HRESULT CEntityComPart::get_FieldMultiValue(BSTR name, IMultiValue** value) {
  return Call("get_FieldMultiValue",
              [&](CKxBaseField& d) { return d.get_FieldMultiValue(Text(name), value, item_, Link()); });
}

HRESULT CEntityComPart::put_FieldMultiValue(BSTR name, IMultiValue* value) {
  return Call("put_FieldMultiValue",
              [&](CKxBaseField& d) { return d.put_FieldMultiValue(Text(name), value, item_, Link()); });
}

// The overload without an argument calls the data object's Post; this one calls PostEx with the
// caller's undoOnFailure.
HRESULT CEntityComPart::Post(VARIANT_BOOL undoOnFailure) {
  return Call("Post", [&](CKxBaseField& d) { return d.PostEx(item_, Link(), undoOnFailure, 0); });
}

HRESULT CEntityComPart::get_TypeName(BSTR* name) {
  return Call("get_TypeName", [&](CKxBaseField& d) { return d.get_TypeName(name); });
}

// ---- attachments, history, mail, audit, subtype ----

HRESULT CEntityComPart::get_HasAttachment(VARIANT_BOOL* has) {
  return Call("get_HasAttachment", [&](CKxBaseField& d) { return d.get_HasAttachment(has, item_, Link()); });
}

HRESULT CEntityComPart::get_History(IDispatch** history) {
  return Call("get_History", [&](CKxBaseField& d) { return d.get_History(history, Link()); });
}

HRESULT CEntityComPart::get_Attachments(IDispatch** attachments) {
  return Call("get_Attachments", [&](CKxBaseField& d) { return d.get_Attachments(attachments, Link(), false, CBstr()); });
}

// Omitted strings arrive as empty text: with a null sendCc the data object gets an empty one and
// cannot tell the two apart.
HRESULT CEntityComPart::Mail(BSTR sendTo, BSTR sendCc, LONG option, BSTR subject, BSTR comment) {
  return Call("Mail", [&](CKxBaseField& d) {
    return d.Mail(Text(sendTo), Text(sendCc), option, Text(subject), Text(comment), Link());
  });
}

HRESULT CEntityComPart::MailEx(BSTR sendTo, BSTR sendCc, BSTR sendBcc, LONG option, BSTR subject, LONG priority,
                               BSTR comment) {
  return Call("MailEx", [&](CKxBaseField& d) {
    return d.MailEx(Text(sendTo), Text(sendCc), Text(sendBcc), option, Text(subject), priority, Text(comment), Link());
  });
}

HRESULT CEntityComPart::get_AuditRecordFactory(IDispatch** factory) {
  return Call("get_AuditRecordFactory", [&](CKxBaseField& d) { return d.get_AuditRecordFactory(factory, Link()); });
}

HRESULT CEntityComPart::get_AuditPropertyFactory(IDispatch** factory) {
  return Call("get_AuditPropertyFactory", [&](CKxBaseField& d) { return d.get_AuditPropertyFactory(factory, Link()); });
}

HRESULT CEntityComPart::get_EntitySubtype(IEntitySubtype** subtype) {
  return Call("get_EntitySubtype", [&](CKxBaseField& d) { return d.get_EntitySubtype(subtype, Link(), item_); });
}

// ---- _IBaseField ----

HRESULT CEntityComPart::_SetNeighborhood_(VARIANT* ids, LONG count, LONG index) {
  return Call("_SetNeighborhood_", [&](CKxBaseField& d) { return d._SetNeighborhood_(ids, count, index); });
}

// record is both input and output: the caller's text goes in, empty if null, and is replaced by
// the text as the data object leaves it. Nothing is kept here between the posting steps, so the
// caller carries the texts from one to the next.
HRESULT CEntityComPart::_BeforePost_(BSTR* record) {
  return Call("_BeforePost_", [&](CKxBaseField& d) {
    if (!record) return E_POINTER;
    CBstr text = Text(*record);
    HRESULT hr = d._BeforePost_(text, nullptr, Link());
    if (FAILED(hr)) return hr;
    // The new string is made before the old one is freed, so a failed allocation leaves *record
    // valid and unchanged.
    BSTR made = SysAllocString(text.GetString());
    if (!made) return E_OUTOFMEMORY;
    SysFreeString(*record);
    *record = made;
    return hr;
  });
}

// reply is output only: it is overwritten without being freed, so unlike record in _BeforePost_ it
// must not hold a string on entry.
HRESULT CEntityComPart::_DoPost_(BSTR record, BSTR* reply, LONG flags) {
  return Call("_DoPost_", [&](CKxBaseField& d) {
    if (!reply) return E_POINTER;
    *reply = nullptr;
    CBstr answer;
    HRESULT hr = d._DoPost_(Text(record), answer, Link(), flags);
    if (FAILED(hr)) return hr;
    *reply = SysAllocString(answer.GetString());
    return *reply ? hr : E_OUTOFMEMORY;
  });
}

HRESULT CEntityComPart::_AfterPost_(BSTR reply) {
  return Call("_AfterPost_", [&](CKxBaseField& d) { return d._AfterPost_(Text(reply), nullptr, Link()); });
}

// Here and in the five members that follow, a null name becomes empty text before the data object
// sees it.
HRESULT CEntityComPart::_SetRequired_(BSTR name, SHORT flag) {
  return Call("_SetRequired_", [&](CKxBaseField& d) { return d._SetRequired_(Text(name), flag, Link()); });
}

HRESULT CEntityComPart::_GetRequired_(BSTR name, SHORT* flag) {
  return Call("_GetRequired_", [&](CKxBaseField& d) { return d._GetRequired_(Text(name), flag, Link()); });
}

HRESULT CEntityComPart::_RestoreRequired_(BSTR name) {
  return Call("_RestoreRequired_", [&](CKxBaseField& d) { return d._RestoreRequired_(Text(name), Link()); });
}

HRESULT CEntityComPart::_SetRoot_(BSTR name, IDispatch* node) {
  return Call("_SetRoot_", [&](CKxBaseField& d) { return d._SetRoot_(Text(name), node, Link()); });
}

HRESULT CEntityComPart::_GetRoot_(BSTR name, IDispatch** node) {
  return Call("_GetRoot_", [&](CKxBaseField& d) { return d._GetRoot_(Text(name), node, Link()); });
}

HRESULT CEntityComPart::_RestoreRoot_(BSTR name) {
  return Call("_RestoreRoot_", [&](CKxBaseField& d) { return d._RestoreRoot_(Text(name), Link()); });
}

// Only VARIANT_TRUE (-1) counts as force; another nonzero value such as 1 is passed on as false.
HRESULT CEntityComPart::_put_Field(BSTR name, VARIANT value, VARIANT_BOOL force) {
  return Call("_put_Field",
              [&](CKxBaseField& d) { return d._put_Field(name, value, item_, Link(), force == VARIANT_TRUE); });
}

HRESULT CEntityComPart::_VerifyPutField(BSTR name, VARIANT value, VARIANT_BOOL* ok) {
  return Call("_VerifyPutField", [&](CKxBaseField& d) { return d._VerifyPutField(name, value, ok, item_, Link()); });
}

HRESULT CEntityComPart::_IsFieldModified(BSTR name, VARIANT* oldValue, VARIANT_BOOL* modified) {
  return Call("_IsFieldModified", [&](CKxBaseField& d) { return d._IsFieldModified(name, oldValue, modified, Link()); });
}

HRESULT CEntityComPart::_UndoField(BSTR name) {
  return Call("_UndoField", [&](CKxBaseField& d) { return d._UndoField(name); });
}

HRESULT CEntityComPart::_VerifyPutFieldWithErrorOnFail(BSTR name, VARIANT value, VARIANT_BOOL* ok) {
  return Call("_VerifyPutFieldWithErrorOnFail",
              [&](CKxBaseField& d) { return d._VerifyPutFieldWithErrorOnFail(name, value, ok, item_, Link()); });
}

HRESULT CEntityComPart::_GetEntityOwner(BSTR ownerField, BSTR* owner) {
  return Call("_GetEntityOwner", [&](CKxBaseField& d) { return d._GetEntityOwner(Text(ownerField), owner, Link()); });
}

HRESULT CEntityComPart::_VerifyRemoveItem(BSTR table, VARIANT id) {
  return Call("_VerifyRemoveItem", [&](CKxBaseField& d) { return d._VerifyRemoveItem(Text(table), id, Link()); });
}

// ---- _IBaseFieldInternal2 ----

HRESULT CEntityComPart::get_KeyString(BSTR* key) {
  // The permission service finds an entity's data object in the cache by this key and
  // get_ObjectType. An empty key still answers S_OK with an empty BSTR, which that lookup treats
  // as no match.
  return Call("get_KeyString", [&](CKxBaseField& d) {
    if (!key) return E_POINTER;
    *key = SysAllocString(d.GetObjectKey().GetString());
    return *key ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CEntityComPart::get_ObjectType(LONG* type) {
  // Tested outside Call, so a null type is E_POINTER even on an unbound entity, where
  // get_KeyString answers NotBound.
  if (!type) return E_POINTER;
  return Call("get_ObjectType", [&](CKxBaseField& d) {
    *type = d.Type().entityType_;
    return S_OK;
  });
}

HRESULT Global::BindEntityData(IUnknown* entity, const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data) {
  if (!entity) return E_POINTER;
  CComPtr<_IBaseFieldInternal> internal;
  // An entity that does not answer _IBaseFieldInternal cannot be bound this way, and the query's
  // failure is returned.
  HRESULT hr = entity->QueryInterface(KxIidOf<_IBaseFieldInternal>(), reinterpret_cast<void**>(&internal));
  if (FAILED(hr)) return hr;
  VARIANT linkRef;
  // Only addresses travel: a by-reference VARIANT owns nothing, so neither one is cleared. Bind
  // stores the link and the data reference during the call, so the arguments need to live only
  // until BindData returns.
  linkRef.vt = VT_BYREF | VT_VOID;
  linkRef.byref = const_cast<CRemApiLinkXPtr*>(&link);
  VARIANT dataRef;
  dataRef.vt = VT_BYREF | VT_VOID;
  dataRef.byref = const_cast<RefPtr<CKxBaseField>*>(&data);
  return internal->BindData(&linkRef, &dataRef);
}
