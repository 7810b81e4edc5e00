// The connected project's values as the connection hands them out: directory paths, project
// properties, database type and name, repository folders, report role, search support, the
// ignore-HTML flag and the server's time.
#include "connection/kx_connection.h"
#include "connection/project_data.h"
#include "connection/user_session.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"

namespace {

// Copies by the stored length, not up to the first null character. An empty text still yields an
// allocated, empty BSTR, so a null result here means that memory ran out and is reported as such.
HRESULT CopyOut(BSTR* out, const CBstr& text) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The project data of the link's session; its failure raised.
ProjectDataRef ProjectOf(const CRemApiLinkXPtr& link) {
  // Raising the failure lets the getters chain ProjectOf(link_) with the next call in one
  // expression; KxMethod stands around each of them.
  ProjectDataRef data;
  const HRESULT hr = CProjectData::FindForLink(link, data);
  if (FAILED(hr)) _com_issue_error(hr);
  return data;
}

// Points to one of the text getters of the project settings, so that RepositoryText can serve
// several properties with the same code.
typedef const CBstr& (CProjectSettings::*SettingsText)() const;

}  // namespace

HRESULT CKxConnection::get_DirectoryPath(LONG nType, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_DirectoryPath", [&]() -> HRESULT {
    CheckState(true);
    // The temporary project reference lives until the end of the full expression, so the path is
    // copied before that reference is given up. Splitting the expression without keeping the
    // reference in a variable would change this.
    return CopyOut(pVal, ProjectOf(link_)->GetDirectoryPath(nType));
  });
}

HRESULT CKxConnection::get_ProjectProperties(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ProjectProperties", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    return ProjectOf(link_)->get_ProjectProperties(pVal);
  });
}

HRESULT CKxConnection::get_DBType(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_DBType", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    // The settings are reached through the same kind of temporary as in get_DirectoryPath; the
    // text has to be copied within this expression.
    return CopyOut(pVal, ProjectOf(link_)->Settings().DBType());
  });
}

HRESULT CKxConnection::get_DBName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_DBName", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    CKxUserSession* session = link_.UserSession();
    // Without a session the answer is S_OK with the null set above, so a caller has to expect a
    // null name on success.
    return session ? CopyOut(pVal, session->DBName()) : S_OK;
  });
}

namespace {

// A repository folder of the project's settings; null without user session.
HRESULT RepositoryText(const CRemApiLinkXPtr& link, SettingsText text, BSTR* out) {
  // The out pointer is not written here, so the null a caller receives is the one the getter set
  // before the call.
  if (!link.UserSession()) return S_OK;
  // The parentheses around the member-pointer expression are required, because a function call
  // binds more tightly than the .* operator.
  return CopyOut(out, (ProjectOf(link)->Settings().*text)());
}

}  // namespace

HRESULT CKxConnection::get_TestRepository(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_TestRepository", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    // The pointer to the settings getter is what distinguishes this property from the three that
    // follow.
    return RepositoryText(link_, &CProjectSettings::TestRepository, pVal);
  });
}

HRESULT CKxConnection::get_CheckoutRepository(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_CheckoutRepository", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    return RepositoryText(link_, &CProjectSettings::CheckoutRepository, pVal);
  });
}

HRESULT CKxConnection::get_ViewsRepository(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ViewsRepository", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    return RepositoryText(link_, &CProjectSettings::ViewsRepository, pVal);
  });
}

HRESULT CKxConnection::get_VcsDbRepository(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_VcsDbRepository", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(false);
    return RepositoryText(link_, &CProjectSettings::VcsDbRepository, pVal);
  });
}

// Differs from the other repository folders: it checks the state with true and goes straight to
// the project data, so there is no quiet S_OK with null for a missing session.
HRESULT CKxConnection::get_VMRepository(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_VMRepository", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    return CopyOut(pVal, ProjectOf(link_)->Settings().VMRepository());
  });
}

HRESULT CKxConnection::get_ReportRole(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, "get_ReportRole", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    // The session is used without a null test, so this line depends on the state check before it.
    return CopyOut(pVal, link_.UserSession()->ReportRole());
  });
}

HRESULT CKxConnection::get_IsSearchSupported(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    CheckState(true);
    CKxUserSession* session = link_.UserSession();
    // The caller's value was set to VARIANT_FALSE beforehand; the error is what separates "not
    // connected" from "search is not supported".
    if (!session) throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
    *pVal = session->SearchSupported() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Reading the flag makes no state check and needs just a user session, while writing it goes
// through CheckState(true).
HRESULT CKxConnection::get_IgnoreHtmlFormat(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  return KxMethod(this, "get_IgnoreHtmlFormat", [&]() -> HRESULT {
    ObjectLock lock(this);
    CKxUserSession* session = link_.UserSession();
    if (!session) throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
    *pVal = session->IgnoreHtmlFormat() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CKxConnection::put_IgnoreHtmlFormat(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_IgnoreHtmlFormat", [&]() -> HRESULT {
    ObjectLock lock(this);
    CheckState(true);
    // The flag is set for exactly VARIANT_TRUE, which is -1; another value, 1 included, clears it.
    link_.UserSession()->SetIgnoreHtmlFormat(newVal == VARIANT_TRUE);
    return S_OK;
  });
}

// The time is zeroed first, and 0 is itself a valid DATE (30 December 1899, midnight), so a caller
// has to judge by the HRESULT and not by the value.
HRESULT CKxConnection::get_ServerTime(DATE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  return KxMethod(this, "get_ServerTime", [&]() -> HRESULT {
    CheckState(false);
    return link_.GetServerTime(pVal);
  });
}
