// CCustomizationUsers (coclass CustomizationUsers): the customization's users section, the
// project's users by name, filled from the section text "Users" and committed as the item "Users";
// besides, the questions about the site's users that go straight to the server
// (users_site_requests.cpp) and touch no section data.
//
// Names: every look-up walks the users in name order and compares without regard to case; the
// first match wins.
//
// Threads: the users live in one immutable map that a load builds aside and swaps in under the
// section's lock, with the digest, only when the whole text was read; a failed parse leaves the
// section as it was. AddUser swaps in a copy with the new user. Readers take the lock just long
// enough to take the current map, so a reload on one thread never pulls users away from a reader on
// another; a user object guards its own data.
#pragma once

#include <map>
#include <memory>

#include "customization/customization_base.h"
#include "customization/customization_section.h"
#include "customization/user_item.h"
#include "customization_users.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationUsers : public IDispatchImpl<ICustomizationUsers3>,
                            public KxSupportErrorInfoOf<CCustomizationUsers>,
                            public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CCustomizationUsers>,
                            public CCustomizationBase,
                            public CCustomizationSection,
                            public CCustomizationPartDigest {
  KX_COCLASS(CCustomizationUsers, CustomizationUsers)

  // Exact names in the system's case-sensitive order.
  struct NameLess {
    bool operator()(const CBstr& a, const CBstr& b) const { return a.Compare(b.GetString()) < 0; }
  };
  typedef std::map<CBstr, CComPtr<CCustomizationUser>, NameLess> UserMap;

  // The section contract. InitializeSection drops the users and the digest (the clear).
  HRESULT InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  // An empty text changes nothing; any other is parsed (ParseSectionText).
  HRESULT LoadSection(const CBstr& sectionText) override;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;
  // Takes the link and hands it to every user.
  void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;
  // This section's holder for "Users".
  CCustomizationPartDigest* DigestHolder(const WCHAR* sectionName) override;

  // VT_BSTR: the text is parsed; VT_EMPTY: the section alone is asked of the server
  // ("GetProjectCustomizationData" with {Users: the digest}) and the answer's "Users" item is
  // parsed, an answer without it leaving the section empty; any other type: E_INVALIDARG.
  [[nodiscard]] HRESULT LoadSection(const VARIANT& section);
  // Reads a section text: DIGEST becomes the digest and every DATA row one user (a later row of a
  // name replaces an earlier one). 5000 "Unexpected empty parameter." for a text without a record;
  // the reader's error for a malformed one. A failure leaves users and digest as they were.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text);
  // One user from a users section text (its first row) without touching the section, for the
  // root's logged-in user. 5000 "Unexpected empty parameter." for a text without a user row.
  [[nodiscard]] static HRESULT LoadUserFromText(const WCHAR* text, const CRemApiLinkXPtr& link,
                                                const CBstr& projectKey, CComPtr<CCustomizationUser>& user);
  // The changes text: one record per updated user in name order; a null text when none. Written
  // to the object model's log with its secrets as "***".
  [[nodiscard]] HRESULT GetChangesText(BSTR* text);

  HRESULT get_User(BSTR Name, ICustomizationUser** pVal) override;
  // Blanks only, or "[...]": 5100 "Invalid user name. User name cannot be empty."; the name is
  // trimmed; a user of that name marked deleted is undeleted and handed out, a live one fails
  // with 1321; otherwise a new user is added, updated.
  HRESULT AddUser(BSTR Name, ICustomizationUser** pVal) override;
  HRESULT get_Users(IList** pVal) override;
  // 1320 for an unknown name, 5210 for the logged-in user's own; else the user is marked deleted
  // and stays in the section until the next load.
  HRESULT RemoveUser(BSTR Name) override;
  HRESULT get_DomainUsers(BSTR* pVal) override;
  HRESULT AddSiteUser(BSTR UserName, BSTR FullName, BSTR Email, BSTR Description, BSTR Phone,
                      VARIANT Group) override;
  HRESULT get_DomainUsersWithoutProjectUsers(BSTR* pVal) override;
  HRESULT AddSiteAuthenticatedUser(BSTR UserName, BSTR FullName, BSTR Email, BSTR Description, BSTR Phone,
                                   BSTR DomainAuthentication, VARIANT Group) override;
  HRESULT UserExistsInSite(BSTR UserName, VARIANT_BOOL* pVal) override;
  HRESULT GetUsersIdsInSite(BSTR Pattern, VARIANT_BOOL ExcludeProjectUsers, BSTR* pVal) override;
  // Both arguments must hold list objects: the field names (texts) and the ids (texts, 16- or
  // 32-bit numbers); anything else is E_INVALIDARG.
  HRESULT GetUsersPropertiesInSite(VARIANT Fields, VARIANT Ids, BSTR* pVal) override;

 private:
  std::shared_ptr<const UserMap> Current();
  CRemApiLinkXPtr LinkCopy();
  CBstr ProjectKeyCopy();
  CComPtr<CCustomizationUser> Find(const WCHAR* name);
  HRESULT ParseInto(const WCHAR* text);
  // The request record of "GetDomainUsers": DOMAIN_NAME, CONNECT_AS "2", PROJECT_NAME, SHORT "Y".
  CBstr DomainUsersRequest();
  HRESULT AskDomainUsers(CBstr& answer);
  HRESULT SendAddSiteUser(BSTR userName, BSTR fullName, BSTR email, BSTR description, BSTR phone,
                          const WCHAR* domainAuthentication, const VARIANT& group);
  HRESULT GenericCall(const WCHAR* function, const CBstr& request, CBstr& answer);

  CComAutoCriticalSection usersLock_;  // guards users_, the link and the project key
  std::shared_ptr<const UserMap> users_ = std::make_shared<const UserMap>();
};

namespace Global {

// The section table's maker of the users section.
HRESULT MakeUsersSection(IUnknown** object, CCustomizationSection** section);

}  // namespace Global
