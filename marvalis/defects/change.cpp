// The members of CChange.
#include "defects/change.h"

#include "defects/entity_members.h"

// Exposes a change set's fields and defect links as COM members that hand the work to the data
// object CKxBaseChange. Text and date properties name a CH_ field and leave reading or writing to
// shared helpers, while the link, factory and refresh members run a lambda on the data object
// through KxEntityMember. The pending links and the AutoGetLinks flag live in the data object, so
// nothing is stored here. The text passed with each call repeats the member's own name and must be
// kept in step with it.
HRESULT CChange::get_Description(BSTR* value) {
  return KxGetTextMember<CKxBaseChange>(this, "get_Description", u"CH_DESCRIPTION", value);
}
HRESULT CChange::put_Description(BSTR value) {
  return KxPutTextMember<CKxBaseChange>(this, "put_Description", u"CH_DESCRIPTION", value);
}
HRESULT CChange::get_Comments(BSTR* value) {
  return KxGetTextMember<CKxBaseChange>(this, "get_Comments", u"CH_COMMENTS", value);
}
HRESULT CChange::put_Comments(BSTR value) {
  return KxPutTextMember<CKxBaseChange>(this, "put_Comments", u"CH_COMMENTS", value);
}
HRESULT CChange::get_CreatedBy(BSTR* value) {
  return KxGetTextMember<CKxBaseChange>(this, "get_CreatedBy", u"CH_CREATED_BY", value);
}
HRESULT CChange::get_CreationDate(DATE* value) {
  return KxGetDateMember<CKxBaseChange>(this, "get_CreationDate", u"CH_CREATION_DATE", value);
}
HRESULT CChange::get_ClosingDate(DATE* value) {
  return KxGetDateMember<CKxBaseChange>(this, "get_ClosingDate", u"CH_CLOSING_DATE", value);
}
HRESULT CChange::put_ClosingDate(DATE value) {
  return KxPutDateMember<CKxBaseChange>(this, "put_ClosingDate", u"CH_CLOSING_DATE", value);
}
// The labels live in CH_HUGH_LIST, a field name unlike the member's; getter and setter must keep
// naming the same field.
HRESULT CChange::get_VOB_Labels(BSTR* value) {
  return KxGetTextMember<CKxBaseChange>(this, "get_VOB_Labels", u"CH_HUGH_LIST", value);
}
HRESULT CChange::put_VOB_Labels(BSTR value) {
  return KxPutTextMember<CKxBaseChange>(this, "put_VOB_Labels", u"CH_HUGH_LIST", value);
}
// There is no setter, and CKxBaseChange::put_Field refuses CH_BUG_LINKS as well, so links change
// through AddBugLink and RemoveBugLink.
HRESULT CChange::get_Links(BSTR* value) {
  return KxGetTextMember<CKxBaseChange>(this, "get_Links", u"CH_BUG_LINKS", value);
}

HRESULT CChange::get_ChangeEntryFactory(IDispatch** value) {
  return KxEntityMember<CKxBaseChange>(this, "get_ChangeEntryFactory",
                                       [&](CKxBaseChange& data) { return data.GetChangeEntryFactory(value, Link()); });
}

// The id is noted as pending on the data object and reaches the server with the next post.
HRESULT CChange::AddBugLink(LONG id) {
  return KxEntityMember<CKxBaseChange>(this, "AddBugLink", [&](CKxBaseChange& data) { return data.AddBugLink(id); });
}

HRESULT CChange::RemoveBugLink(LONG id) {
  return KxEntityMember<CKxBaseChange>(this, "RemoveBugLink",
                                       [&](CKxBaseChange& data) { return data.RemoveBugLink(id); });
}

HRESULT CChange::GetBugLinks(IList** value) {
  return KxEntityMember<CKxBaseChange>(
      this, "GetBugLinks", [&](CKxBaseChange& data) { return data.GetBugLinks(value, KxImpl().Item(), Link()); });
}

HRESULT CChange::get_AutoGetLinks(VARIANT_BOOL* value) {
  return KxEntityMember<CKxBaseChange>(this, "get_AutoGetLinks",
                                       [&](CKxBaseChange& data) { return data.GetAutoGetLinks(value); });
}

HRESULT CChange::put_AutoGetLinks(VARIANT_BOOL value) {
  return KxEntityMember<CKxBaseChange>(this, "put_AutoGetLinks",
                                       [&](CKxBaseChange& data) { return data.PutAutoGetLinks(value); });
}

// Goes to RefreshEx because the generic refresh alone would leave the pending link sets in place.
HRESULT CChange::Refresh() {
  return KxEntityMember<CKxBaseChange>(this, "Refresh", [&](CKxBaseChange& data) { return data.RefreshEx(Link()); });
}
