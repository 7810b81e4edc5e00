/*
 * Carries the COM calls on a link over to its data object. Each member goes through
 * KxEntityMember, which finds the entity's CKxBaseLink, or answers NotBound without running the
 * body, and gives the call its log name. The plain fields use the shared text and date helpers
 * with an LN_* field name, while the ends and the lock call the link's own operations in
 * CKxBaseLink.
 */
#include "defects/link.h"

#include "defects/entity_members.h"

// Takes no item, unlike the other ends: the source comes from the owner key, so no field is read.
HRESULT CLink::get_SourceEntity(IDispatch** value) {
  return KxEntityMember<CKxBaseLink>(this, "get_SourceEntity",
                                     [&](CKxBaseLink& data) { return data.GetSourceEntity(value, Link()); });
}

HRESULT CLink::get_TargetEntity(IDispatch** value) {
  return KxEntityMember<CKxBaseLink>(
      this, "get_TargetEntity", [&](CKxBaseLink& data) { return data.GetTargetEntity(value, KxImpl().Item(), Link()); });
}

HRESULT CLink::put_TargetEntity(IDispatch* value) {
  return KxEntityMember<CKxBaseLink>(
      this, "put_TargetEntity", [&](CKxBaseLink& data) { return data.PutTargetEntity(value, KxImpl().Item(), Link()); });
}

HRESULT CLink::get_LinkedByEntity(IDispatch** value) {
  return KxEntityMember<CKxBaseLink>(this, "get_LinkedByEntity", [&](CKxBaseLink& data) {
    return data.GetLinkedByEntity(value, KxImpl().Item(), Link());
  });
}

HRESULT CLink::get_CreatedBy(BSTR* value) {
  return KxGetTextMember<CKxBaseLink>(this, "get_CreatedBy", u"LN_CREATED_BY", value);
}
// A null BSTR is written as an empty text by KxPutTextMember; the other text setters here behave
// the same.
HRESULT CLink::put_CreatedBy(BSTR value) {
  return KxPutTextMember<CKxBaseLink>(this, "put_CreatedBy", u"LN_CREATED_BY", value);
}
HRESULT CLink::get_CreationDate(DATE* value) {
  return KxGetDateMember<CKxBaseLink>(this, "get_CreationDate", u"LN_CREATION_DATE", value);
}
HRESULT CLink::put_CreationDate(DATE value) {
  return KxPutDateMember<CKxBaseLink>(this, "put_CreationDate", u"LN_CREATION_DATE", value);
}
HRESULT CLink::get_LinkType(BSTR* value) {
  return KxGetTextMember<CKxBaseLink>(this, "get_LinkType", u"LN_LINK_TYPE", value);
}
HRESULT CLink::put_LinkType(BSTR value) {
  return KxPutTextMember<CKxBaseLink>(this, "put_LinkType", u"LN_LINK_TYPE", value);
}
HRESULT CLink::get_Comment(BSTR* value) {
  return KxGetTextMember<CKxBaseLink>(this, "get_Comment", u"LN_LINK_COMMENT", value);
}
HRESULT CLink::put_Comment(BSTR value) {
  return KxPutTextMember<CKxBaseLink>(this, "put_Comment", u"LN_LINK_COMMENT", value);
}

HRESULT CLink::LockObject(VARIANT_BOOL* locked) {
  return KxEntityMember<CKxBaseLink>(this, "LockObject", [&](CKxBaseLink& data) -> HRESULT {
    if (!locked) return E_POINTER;
    *locked = VARIANT_FALSE;
    bool changed = false;
    const HRESULT hr = data._LockObject(Link(), &changed);
    // The flag follows `changed` and not `hr`, since the S_FALSE of a new link also counts as
    // success; a caller has to look at `locked` to know whether the lock is held.
    if (changed) *locked = VARIANT_TRUE;
    return hr;
  });
}
