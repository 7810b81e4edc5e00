// CCustomizationUser: creation, the properties, the password and the changes record. Membership
// is in user_membership.cpp.
#include "customization/user_item.h"

#include "KxAPIOLELib_fwd.h"
#include "customization/section_text.h"
#include "customization/session_user.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/protect/protected_string.h"
#include "runtime/utils/password_obfuscation.h"

namespace {

constexpr LONG kOtherPasswordDenied = 5;
constexpr const WCHAR* kAllowUpdateParameter = u"ALLOW_UPDATE_USER_PROPERTIES_FROM_CUSTOMIZATION";

// The length is passed on, so an empty text becomes an allocated empty BSTR; null therefore means
// only that memory ran out.
HRESULT CopyOut(const CBstr& text, BSTR* out) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

// The caller's pointer is set only once the object exists. No lock is needed here, as no other
// thread can know the new user yet.
HRESULT CCustomizationUser::Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const CBstr& name,
                                   CComPtr<CCustomizationUser>& user) {
  CComPtr<CCustomizationUser> made;
  const HRESULT hr = KxCreate<CCustomizationUser>(&made);
  if (FAILED(hr)) return hr;
  user = made;
  made->BindCustomization(link, projectKey);
  made->name_ = name;
  return S_OK;
}

// Fills the members directly instead of through the put methods, which would check the session
// user's rights and mark the user as updated.
HRESULT CCustomizationUser::CreateFromRow(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                          const CSectionText& text, const CSectionRecord& row,
                                          CComPtr<CCustomizationUser>& user) {
  HRESULT hr = Create(link, projectKey, CBstr(text.NamedText(row, u"US_USERNAME")), user);
  if (FAILED(hr)) return hr;
  CCustomizationUser& made = *user;
  made.address_ = text.NamedText(row, u"US_ADDRESS");
  made.email_ = text.NamedText(row, u"US_MAIL_ADDRESS");
  made.fullName_ = text.NamedText(row, u"US_FULLNAME");
  made.phone_ = text.NamedText(row, u"US_PHONE");
  made.domainAuthentication_ = text.NamedText(row, u"US_DOM_AUTH");
  made.groupMask_ = text.NamedText(row, u"US_GROUP");
  // Only "N", in either letter case, makes the user inactive; any other text counts as active.
  made.active_ = CBstr(text.NamedText(row, u"US_IS_ACTIVE")).CompareNoCase(u"N") == 0 ? VARIANT_FALSE : VARIANT_TRUE;
  made.expirationDate_ = text.NamedText(row, u"US_EXPIRATION_DATE");
  // A user just read has nothing to commit.
  made.updated_ = VARIANT_FALSE;
  return S_OK;
}

void CCustomizationUser::SetLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  ObjectLock lock(this);
  BindCustomization(link, projectKey);
}

// Hands out a copy so that calls through the link can be made after the object's lock is released,
// even if SetLink binds another one meanwhile.
CRemApiLinkXPtr CCustomizationUser::LinkCopy() {
  ObjectLock lock(this);
  return Link();
}

bool CCustomizationUser::IsUpdated() {
  ObjectLock lock(this);
  return updated_ != VARIANT_FALSE;
}

bool CCustomizationUser::IsDeleted() {
  ObjectLock lock(this);
  return deleted_ != VARIANT_FALSE;
}

// Taking a deletion back also marks the user as updated, since the flag is part of the changes
// record.
void CCustomizationUser::MarkDeleted(bool deleted) {
  ObjectLock lock(this);
  deleted_ = deleted ? VARIANT_TRUE : VARIANT_FALSE;
  updated_ = VARIANT_TRUE;
}

// Two ways lead to permission: the login parameter allows changes to any user, or the session user
// is this user, compared without regard to letter case. The parameter is asked first, so the
// session user is looked up only when needed.
HRESULT CCustomizationUser::CheckMayChangeProperties() {
  const CRemApiLinkXPtr link = LinkCopy();
  if (Global::IsLoginParameterYes(link, kAllowUpdateParameter)) return S_OK;
  if (Global::SessionUserOf(link).name.CompareNoCase(name_) == 0) return S_OK;
  return Global::MakeKxError(KxOLE_FAIL_TO_CHANGE_EMAIL, u"You cannot change other user's properties", GUID_NULL,
                             GUID_NULL);
}

HRESULT CCustomizationUser::CheckNotDeleted() {
  if (!IsDeleted()) return S_OK;
  return Global::MakeKxError(KxOLE_OBJECT_DELETED, u"Cannot perform actions on deleted user.", GUID_NULL, GUID_NULL);
}

// The field comes in as a reference, so its text is read only inside, under the lock, and not when
// the getter passes it.
HRESULT CCustomizationUser::GetText(const char* method, const CBstr& field, BSTR* out) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!out) return E_POINTER;
    ObjectLock lock(this);
    return CopyOut(field, out);
  });
}

// The common path of the property setters: permission first, then the deleted check, then the
// change. Both checks run before the lock is taken here because they take it themselves or ask the
// session.
HRESULT CCustomizationUser::PutGuardedText(const char* method, CBstr& field, BSTR value) {
  return KxMethod(this, method, [&]() -> HRESULT {
    HRESULT hr = CheckMayChangeProperties();
    if (FAILED(hr)) return hr;
    hr = CheckNotDeleted();
    if (FAILED(hr)) return hr;
    const CBstr text(value ? value : u"");
    ObjectLock lock(this);
    // Writing the same text again doesn't mark the user as updated, so it causes nothing to
    // commit. A change of letter case alone does count.
    if (field.Compare(text.GetString()) == 0) return S_OK;
    field = text;
    updated_ = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CCustomizationUser::get_Address(BSTR* pVal) { return GetText("get_Address", address_, pVal); }
HRESULT CCustomizationUser::put_Address(BSTR newVal) { return PutGuardedText("put_Address", address_, newVal); }
HRESULT CCustomizationUser::get_Email(BSTR* pVal) { return GetText("get_Email", email_, pVal); }
HRESULT CCustomizationUser::put_Email(BSTR newVal) { return PutGuardedText("put_Email", email_, newVal); }
HRESULT CCustomizationUser::get_FullName(BSTR* pVal) { return GetText("get_FullName", fullName_, pVal); }
HRESULT CCustomizationUser::put_FullName(BSTR newVal) { return PutGuardedText("put_FullName", fullName_, newVal); }
HRESULT CCustomizationUser::get_Phone(BSTR* pVal) { return GetText("get_Phone", phone_, pVal); }
HRESULT CCustomizationUser::put_Phone(BSTR newVal) { return PutGuardedText("put_Phone", phone_, newVal); }
HRESULT CCustomizationUser::get_Name(BSTR* pVal) { return GetText("get_Name", name_, pVal); }
HRESULT CCustomizationUser::get_DomainAuthentication(BSTR* pVal) {
  return GetText("get_DomainAuthentication", domainAuthentication_, pVal);
}
HRESULT CCustomizationUser::put_DomainAuthentication(BSTR newVal) {
  return PutGuardedText("put_DomainAuthentication", domainAuthentication_, newVal);
}
HRESULT CCustomizationUser::get_ExpirationDate(BSTR* pVal) {
  return GetText("get_ExpirationDate", expirationDate_, pVal);
}

HRESULT CCustomizationUser::get_Updated(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Updated", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = updated_;
    return S_OK;
  });
}

// Sets the mark as given, without the checks of the other setters, so the owner can clear it as
// well as set it.
HRESULT CCustomizationUser::put_Updated(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Updated", [&]() -> HRESULT {
    ObjectLock lock(this);
    updated_ = newVal;
    return S_OK;
  });
}

HRESULT CCustomizationUser::get_Deleted(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Deleted", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = deleted_;
    return S_OK;
  });
}

// Doesn't call CheckNotDeleted, as otherwise a deleted user could never be restored. The updated
// mark is set even when the value stays the same.
HRESULT CCustomizationUser::put_Deleted(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Deleted", [&]() -> HRESULT {
    ObjectLock lock(this);
    deleted_ = newVal;
    updated_ = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CCustomizationUser::get_IsActive(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsActive", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = active_;
    return S_OK;
  });
}

// Stricter than the other setters: the login parameter that opens other users' properties doesn't
// count here, so only the session user's own password can be set.
HRESULT CCustomizationUser::put_Password(BSTR newVal) {
  return KxMethod(this, "put_Password", [&]() -> HRESULT {
    // The value itself never reaches the log.
    if (KxMethodFrame* frame = KxMethodFrame::Current()) frame->Record().AddMsg(u"Password = ***");
    HRESULT hr = CheckNotDeleted();
    if (FAILED(hr)) return hr;
    if (Global::SessionUserOf(LinkCopy()).name.CompareNoCase(name_) != 0) {
      return Global::MakeKxError(kOtherPasswordDenied, u"Another user's password modification is denied", GUID_NULL,
                                 GUID_NULL);
    }
    CBstr password(newVal ? newVal : u"");
    // Works on the local copy, in place. If it fails, the stored password and the marks remain as
    // they were.
    if (Global::UnprotectIfProtected(password) != 0) {
      return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The protected password could not be unprotected.", GUID_NULL,
                                 GUID_NULL);
    }
    ObjectLock lock(this);
    password_ = password;
    // A flag of its own is needed because an empty password is a valid new value and must differ
    // from one never set.
    passwordSet_ = true;
    updated_ = VARIANT_TRUE;
    return S_OK;
  });
}

// Writes the whole user as one record, not only the changed fields. The active flag and expiration
// date, which have no setter here, aren't sent.
HRESULT CCustomizationUser::AddChangesRecord(CChangesTextWriter& changes) {
  CBstr groups;
  // Called before the lock is taken. A failure is not passed on: the record then goes out with an
  // empty "Groups" item.
  if (FAILED(GroupNames(groups))) groups = CBstr();  // a list that cannot be built sends no names
  ObjectLock lock(this);
  CBstr scrambled;
  // Done before the first Add, so a failure leaves no half-written record in the writer.
  if (passwordSet_) {
    const HRESULT hr = Global::ObfuscatePassword(scrambled, password_.GetString(), password_.GetLength());
    if (FAILED(hr)) return hr;
  }
  changes.Add(u"US_USERNAME", name_.GetString());
  changes.Add(u"US_ADDRESS", address_.GetString());
  changes.Add(u"US_MAIL_ADDRESS", email_.GetString());
  changes.Add(u"US_FULLNAME", fullName_.GetString());
  changes.Add(u"US_PHONE", phone_.GetString());
  changes.Add(u"US_DOM_AUTH", domainAuthentication_.GetString());
  // Left out entirely unless a password was set, so that an ordinary property change doesn't send
  // an empty one.
  if (passwordSet_) changes.Add(u"US_PASSWORD", scrambled.GetString());
  changes.Add(u"Groups", groups.GetString());
  changes.AddFlag(u"Deleted", deleted_ != VARIANT_FALSE);
  changes.EndRecord();
  return S_OK;
}
