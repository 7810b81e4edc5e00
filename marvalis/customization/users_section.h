// CCustomizationUsers (coclass CustomizationUsers): the customization's users section, the
// project's users by name, filled from the section text "Users" and committed as the item "Users";
// besides, the questions about the site's users that go straight to the server
// (users_site_requests.cpp) and touch no section data.
//
// Names: every look-up walks the users in name order and compares without regard to case; the
// first match wins.
//
// Threads: the users are one snapshot (snapshot_section.h); a failed parse leaves the users and
// the digest as they were. AddUser swaps in a copy with the new user. A user object guards its own
// data.
#pragma once

#include <map>
#include <memory>

#include "customization/snapshot_section.h"
#include "customization/user_item.h"
#include "customization_users.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

// Exact user names in the system's case-sensitive order.
struct CUserNameLess {
  bool operator()(const CBstr& a, const CBstr& b) const { return a.Compare(b.GetString()) < 0; }
};

class CCustomizationUsers
    : public IDispatchImpl<ICustomizationUsers3>,
      public KxSupportErrorInfoOf<CCustomizationUsers>,
      public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CCustomizationUsers>,
      public CSnapshotSection<std::map<CBstr, CComPtr<CCustomizationUser>, CUserNameLess>> {
  KX_COCLASS(CCustomizationUsers, CustomizationUsers)

  typedef CUserNameLess NameLess;
  typedef std::map<CBstr, CComPtr<CCustomizationUser>, NameLess> UserMap;

  CCustomizationUsers();

  // The rest of the section contract (the record item is "Users").
  using CSnapshotSection::LoadSection;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;
  // Takes the link and hands it to every user.
  void SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) override;

  // VT_BSTR: the text is parsed; VT_EMPTY: the section alone is asked of the server
  // ("GetProjectCustomizationData" with {Users: the digest}) and the answer's "Users" item is
  // parsed, an answer without it leaving the section empty; any other type: E_INVALIDARG.
  [[nodiscard]] HRESULT LoadSection(const VARIANT& section);
  // Reads a section text: DIGEST becomes the digest and every DATA row one user (a later row of a
  // name replaces an earlier one). 5000 "Unexpected empty parameter." for a text without a record;
  // the reader's error for a malformed one. A failure leaves users and digest as they were.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;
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
  CComPtr<CCustomizationUser> Find(const WCHAR* name);
  HRESULT ParseInto(const WCHAR* text);
  // The request record of "GetDomainUsers": DOMAIN_NAME, CONNECT_AS "2", PROJECT_NAME, SHORT "Y".
  CBstr DomainUsersRequest();
  HRESULT AskDomainUsers(CBstr& answer);
  HRESULT SendAddSiteUser(BSTR userName, BSTR fullName, BSTR email, BSTR description, BSTR phone,
                          const WCHAR* domainAuthentication, const VARIANT& group);
  HRESULT GenericCall(const WCHAR* function, const CBstr& request, CBstr& answer);
};
