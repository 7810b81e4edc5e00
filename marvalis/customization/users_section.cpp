// CCustomizationUsers: the section contract, loading and parsing, the changes text and the
// project's users by name. The site requests are in users_site_requests.cpp.
#include "customization/users_section.h"

#include <utility>

#include "KxAPIOLELib_fwd.h"
#include "customization/log_redaction.h"
#include "customization/section_text.h"
#include "customization/session_user.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"

namespace {

HRESULT EmptyParameterError() {
  return Global::MakeKxError(KxOLE_UNEXPECTED, u"Unexpected empty parameter.", GUID_NULL, GUID_NULL);
}

// A user name of blanks only, or one that reads as a predefined filter ("[...]").
bool IsInvalidUserName(const CBstr& name) {
  CBstr blanks(name);
  if (blanks.Trim(u' ').IsEmpty()) return true;
  // Both ends must match: "[QA]" is refused, while "[QA" and a lone "[" pass. The length test
  // protects the two index reads.
  return name.GetLength() >= 1 && name[0] == u'[' && name[name.GetLength() - 1] == u']';
}

}  // namespace

// The map is ordered by exact, case-sensitive names, so its own find cannot serve a look-up that
// ignores case, and the whole map is walked instead. "Anna" and "anna" can both be keys; the one
// that sorts first is returned. Users marked deleted are found too, which AddUser needs in order
// to bring them back.
CComPtr<CCustomizationUser> CCustomizationUsers::Find(const WCHAR* name) {
  std::shared_ptr<const UserMap> users = Current();
  for (const auto& entry : *users) {
    if (entry.first.CompareNoCase(name ? name : u"") == 0) return entry.second;
  }
  return CComPtr<CCustomizationUser>();
}

CCustomizationUsers::CCustomizationUsers() : CSnapshotSection(u"Users") {}

void CCustomizationUsers::SetSectionLink(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  std::shared_ptr<const UserMap> users;
  {
    // The new binding and the list of users to tell are taken under one lock. AddUser holds the
    // same lock from reading the link to its swap, so a user being added is either in this
    // snapshot or created with the new link.
    SectionLock lock(sectionLock_);
    BindCustomization(link, projectKey);
    users = snapshot_;
  }
  // Runs after the section lock is released, so that lock is not held while each user object takes
  // the link under its own guard. The local snapshot keeps the users alive meanwhile.
  for (const auto& entry : *users) entry.second->SetLink(link, projectKey);
}

HRESULT CCustomizationUsers::LoadSection(const VARIANT& section) {
  if (section.vt == VT_BSTR) return ParseSectionText(section.bstrVal ? section.bstrVal : u"");
  if (section.vt != VT_EMPTY) return E_INVALIDARG;
  return SectionOperation([&]() -> HRESULT {
    CBstr text;
    if (FetchSectionText(GetDigest().GetString(), text) == S_FALSE) {
      // The load from the server starts from an empty section.
      auto empty = std::make_shared<const UserMap>();
      SectionLock lock(sectionLock_);
      snapshot_ = std::move(empty);
      return S_OK;
    }
    // Calls ParseInto directly because this code already runs inside a SectionOperation, which is
    // all that ParseSectionText would add.
    return ParseInto(text.GetString());
  });
}

HRESULT CCustomizationUsers::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT { return ParseInto(text); });
}

HRESULT CCustomizationUsers::ParseInto(const WCHAR* text) {
  CSectionText read;
  HRESULT hr = Global::ReadRecordedSectionText(text, read);
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr link;
  CBstr key;
  // Taken once before the loop, so all users of one parse carry the same link and key.
  BindingCopy(link, key);
  auto users = std::make_shared<UserMap>();
  for (const CSectionRecord& row : read.rows) {
    CComPtr<CCustomizationUser> user;
    hr = CCustomizationUser::CreateFromRow(link, key, read, row, user);
    // One bad row gives up the whole parse. The new map is dropped unpublished, so no partly
    // loaded section becomes visible.
    if (FAILED(hr)) return hr;
    (*users)[user->UserName()] = user;  // a later row of the same name replaces the earlier
  }
  Publish(std::move(users), read.digest);
  return S_OK;
}

HRESULT CCustomizationUsers::LoadUserFromText(const WCHAR* text, const CRemApiLinkXPtr& link,
                                              const CBstr& projectKey, CComPtr<CCustomizationUser>& user) {
  return SectionOperation([&]() -> HRESULT {
    // Cleared first, so that a text without a user row does not leave the caller holding a user
    // from an earlier call.
    user = nullptr;
    CSectionText read;
    HRESULT hr = Global::ReadSectionText(CBstr(text ? text : u""), read);
    if (FAILED(hr)) return hr;
    // S_FALSE is a success code and passes the FAILED test, so it needs its own check. The test
    // for empty rows must come before front(), which is undefined on an empty list.
    if (hr == S_FALSE || read.rows.empty()) return EmptyParameterError();
    return CCustomizationUser::CreateFromRow(link, projectKey, read, read.rows.front(), user);
  });
}

HRESULT CCustomizationUsers::GetChangesText(CBstr& changes) {
  return SectionOperation([&]() -> HRESULT {
    std::shared_ptr<const UserMap> users = Current();
    CChangesTextWriter writer;
    for (const auto& entry : *users) {
      if (!entry.second->IsUpdated()) continue;
      const HRESULT hr = entry.second->AddChangesRecord(writer);
      // Returns before changes is assigned, so a failing user leaves the caller's text as it was
      // and not cut short.
      if (FAILED(hr)) return hr;
    }
    changes = writer.Text();
    if (!changes.IsEmpty()) {
      CLogRecord log("CCustomizationUsers::GetChangesText", true, true, false, this, g_pLogMQ);
      // Only the logged text is redacted. The text in changes keeps its real values, since it is
      // what gets committed, so it must not go to the log by any other way.
      log.AddMsg(Global::RedactSecretItems(changes.GetString()).GetString());
    }
    return S_OK;
  });
}

HRESULT CCustomizationUsers::GetChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CBstr changes;
  const HRESULT hr = GetChangesText(changes);
  if (FAILED(hr) || changes.IsEmpty()) return hr;  // no updated user: a null text
  *text = SysAllocStringLen(changes.GetString(), static_cast<UINT>(changes.GetLength()));
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCustomizationUsers::IsSectionChanged(bool& changed) {
  changed = false;
  std::shared_ptr<const UserMap> users = Current();
  for (const auto& entry : *users) {
    if (entry.second->IsUpdated()) {
      changed = true;
      break;
    }
  }
  return S_OK;
}

HRESULT CCustomizationUsers::get_User(BSTR Name, ICustomizationUser** pVal) {
  return KxMethod(this, "get_User", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<CCustomizationUser> user = Find(Name);
    if (!user) {
      return Global::MakeKxError(USER_E_NOT_FOUND, u"The specified user does not exist.", GUID_NULL, GUID_NULL);
    }
    // QueryInterface adds the caller's own reference, and the local pointer then gives up its one.
    // The snapshot's reference is not touched.
    return user.QueryInterface(pVal);
  });
}

HRESULT CCustomizationUsers::AddUser(BSTR Name, ICustomizationUser** pVal) {
  return KxMethod(this, "AddUser", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CBstr name(Name ? Name : u"");
    if (IsInvalidUserName(name)) {
      return Global::MakeKxError(KxOLE_INVALID_PARAM, u"Invalid user name. User name cannot be empty.", GUID_NULL,
                                 GUID_NULL);
    }
    // From here on, the look-up, the new user and the map key all use the trimmed name, so " anna
    // " finds or creates "anna".
    name.Trim();
    SectionLock lock(sectionLock_);  // one add at a time: the look-up and the swap belong together
    CComPtr<CCustomizationUser> existing = Find(name.GetString());
    if (existing) {
      if (!existing->IsDeleted()) {
        return Global::MakeKxError(USER_E_CREATE, u"User with the specified name already exists.", GUID_NULL,
                                   GUID_NULL);
      }
      // Bringing a user back changes the existing object, so no new map is needed. The user keeps
      // its data and its stored spelling: adding "ANNA" after "Anna" was removed hands out "Anna".
      existing->MarkDeleted(false);
      return existing.QueryInterface(pVal);
    }
    CComPtr<CCustomizationUser> user;
    HRESULT hr = CCustomizationUser::Create(Link(), ProjectKey(), name, user);
    if (FAILED(hr)) return hr;
    // Done before the swap, so the user is already marked updated when other threads can first see
    // it, and GetChangesText does not pass it over.
    hr = user->put_Updated(VARIANT_TRUE);
    if (FAILED(hr)) return hr;
    // The published map may be in use by readers without the lock, so the user is added to a copy.
    // Reading snapshot_ directly is fine here because the section lock is held.
    auto users = std::make_shared<UserMap>(*snapshot_);
    (*users)[name] = user;
    snapshot_ = std::move(users);
    return user.QueryInterface(pVal);
  });
}

HRESULT CCustomizationUsers::get_Users(IList** pVal) {
  return KxMethod(this, "get_Users", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    std::shared_ptr<const UserMap> users = Current();
    for (const auto& entry : *users) {
      CComPtr<IDispatch> user;
      hr = entry.second.QueryInterface(&user);
      if (FAILED(hr)) return hr;
      // The temporary _variant_t takes its own reference and releases it at the end of the
      // statement, so the count stays balanced whether or not Add succeeds.
      hr = list->Add(_variant_t(user.p));
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationUsers::RemoveUser(BSTR Name) {
  return KxMethod(this, "RemoveUser", [&]() -> HRESULT {
    CComPtr<CCustomizationUser> user = Find(Name);
    if (!user) {
      return Global::MakeKxError(USER_E_NOT_FOUND, u"The specified user does not exist.", GUID_NULL, GUID_NULL);
    }
    // Compares with the stored name of the user found, ignoring case, so another spelling of one's
    // own name is refused as well. The look-up comes first, so an unknown name gives the not-found
    // error.
    if (Global::SessionUserOf(LinkCopy()).name.CompareNoCase(user->UserName()) == 0) {
      return Global::MakeKxError(KxOLE_INVALID_REQUEST, u"User has no permissions to remove himself.", GUID_NULL,
                                 GUID_NULL);
    }
    // The user stays in the map, so look-ups and get_Users still return it, and AddUser with the
    // same name takes the mark off again.
    user->MarkDeleted(true);
    return S_OK;
  });
}
