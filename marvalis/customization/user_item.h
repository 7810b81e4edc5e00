// CCustomizationUser (coclass CustomizationUser): one user of the project as the customization
// sees it: contact texts, directory credentials, the mask of the user's groups, the active flag,
// the expiration date and the pending changes (properties, membership, own password, deletion)
// that the customization commit sends. Made by the users section, one per row of its section text
// or per AddUser.
//
// Rights: the contact setters need the logged-in user's own name or the login parameter
// "ALLOW_UPDATE_USER_PROPERTIES_FROM_CUSTOMIZATION" = "Y" (else 7202), then a user not marked
// deleted (6002); the password is the logged-in user's own alone (error 5). Group 0 (the
// administrators) is given or taken only by a logged-in user who is in group 0 (1300).
//
// Groups: every group argument goes through the shared group resolution (group_resolution.h)
// against the customization of the user's project; a group not yet committed is refused by
// AddToGroup and RemoveFromGroup with 1002 and is never "in" the mask.
//
// Secrets: the password and the directory credentials never reach the object model's log; the
// password leaves the object only scrambled, in the changes record.
//
// Threads: every member takes the object's lock for the user's data; the lock is never held while
// the groups section is asked (it calls users back when a group is deleted).
#pragma once

#include "customization/customization_base.h"
#include "customization_users.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CChangesTextWriter;
class CSectionRecord;
struct CSectionText;

class CCustomizationUser : public IDispatchImpl<ICustomizationUser2>,
                           public KxSupportErrorInfoOf<CCustomizationUser>,
                           public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CCustomizationUser>,
                           public CCustomizationBase {
  KX_COCLASS(CCustomizationUser, CustomizationUser)

  // A new user with one reference for the caller: mask "0", active, every text empty, not
  // updated, not deleted, no password.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const CBstr& name,
                                      CComPtr<CCustomizationUser>& user);
  // A user read from a row of a users section text (columns named by the column record); not
  // updated. US_IS_ACTIVE makes the user inactive only when it is "N" (any case).
  [[nodiscard]] static HRESULT CreateFromRow(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                             const CSectionText& text, const CSectionRecord& row,
                                             CComPtr<CCustomizationUser>& user);

  // Takes a copy of a new link (the root hands every caller's link on).
  void SetLink(const CRemApiLinkXPtr& link, const CBstr& projectKey);
  // The user name: fixed at creation, so readable without the lock.
  const CBstr& UserName() const { return name_; }
  bool IsUpdated();
  bool IsDeleted();
  // Marks the user deleted or not and updated (RemoveUser and AddUser of the collection).
  void MarkDeleted(bool deleted);
  // The user's record of the users changes text: the contact items, US_PASSWORD (scrambled) only
  // when a password was set, Groups as a record numbered from 1 with the group names in
  // GroupsList order (empty when the list cannot be built) and Deleted. A failing scramble ends
  // the record with its error.
  [[nodiscard]] HRESULT AddChangesRecord(CChangesTextWriter& changes);

  HRESULT get_Address(BSTR* pVal) override;
  HRESULT put_Address(BSTR newVal) override;
  HRESULT get_Email(BSTR* pVal) override;
  HRESULT put_Email(BSTR newVal) override;
  HRESULT get_FullName(BSTR* pVal) override;
  HRESULT put_FullName(BSTR newVal) override;
  HRESULT get_Phone(BSTR* pVal) override;
  HRESULT put_Phone(BSTR newVal) override;
  HRESULT get_Name(BSTR* pVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  // Stored as passed.
  HRESULT put_Updated(VARIANT_BOOL newVal) override;
  // 6002 for a deleted user; 5100 "Failed to find user group." for a group that cannot be
  // resolved; 1002 for a group not yet committed; 1323 when the user is not in the group; 1300
  // for group 0 without the right. Then the bit is cleared and the user updated.
  HRESULT RemoveFromGroup(VARIANT Group) override;
  // As RemoveFromGroup, but 1323 when the user already is in the group; then the bit is set.
  HRESULT AddToGroup(VARIANT Group) override;
  HRESULT get_In_Group(VARIANT Group, VARIANT_BOOL* pVal) override;
  // 6002 for a deleted user; then AddToGroup (TRUE) or RemoveFromGroup (FALSE).
  HRESULT put_In_Group(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_Deleted(VARIANT_BOOL* pVal) override;
  // Stores the flag and marks the user updated.
  HRESULT put_Deleted(VARIANT_BOOL newVal) override;
  HRESULT GroupsList(IList** pVal) override;
  // 6002 for a deleted user; 5 "Another user's password modification is denied" for any user but
  // the logged-in one; a protected text is unprotected first (a text that cannot be unprotected
  // fails with 5100 and changes nothing). Logged as "***".
  HRESULT put_Password(BSTR newVal) override;
  HRESULT get_InGroup(VARIANT Group, VARIANT_BOOL* pVal) override;
  HRESULT put_InGroup(VARIANT Group, VARIANT_BOOL newVal) override;
  HRESULT get_DomainAuthentication(BSTR* pVal) override;
  HRESULT put_DomainAuthentication(BSTR newVal) override;
  HRESULT get_IsActive(VARIANT_BOOL* pVal) override;
  HRESULT get_ExpirationDate(BSTR* pVal) override;

 private:
  enum class Membership { kRemove, kAdd };

  CRemApiLinkXPtr LinkCopy();
  HRESULT GetText(const char* method, const CBstr& field, BSTR* out);
  // The guarded setters: the right to change this user's properties, then the deleted check.
  HRESULT PutGuardedText(const char* method, CBstr& field, BSTR value);
  HRESULT CheckMayChangeProperties();
  HRESULT CheckNotDeleted();
  HRESULT ChangeMembership(Membership change, const VARIANT& group);
  HRESULT InGroup(const VARIANT& group, VARIANT_BOOL& in);
  HRESULT CustomizationOfUser(CComPtr<ICustomization>& customization);
  // The names of the groups in GroupsList order, for the changes record.
  HRESULT GroupNames(CBstr& record);

  CBstr name_;
  CBstr address_;
  CBstr email_;
  CBstr fullName_;
  CBstr phone_;
  CBstr domainAuthentication_;
  CBstr groupMask_ = CBstr(u"0");
  CBstr expirationDate_;
  CBstr password_;
  VARIANT_BOOL updated_ = VARIANT_FALSE;
  VARIANT_BOOL deleted_ = VARIANT_FALSE;
  VARIANT_BOOL active_ = VARIANT_TRUE;
  bool passwordSet_ = false;
};
