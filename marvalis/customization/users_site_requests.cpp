// CCustomizationUsers: the questions about the site's users and the creation of site users, each
// one server request that touches no section data. A server failure is the member's error. The
// requests go to the object model's log with their secrets as "***".
#include <map>

#include "KxAPIOLELib_fwd.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "customization/log_redaction.h"
#include "customization/users_section.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

// An empty text becomes an empty BSTR, not a null one, so a null result here means that memory ran
// out. The caller must have checked out for null; the BSTR then belongs to the member's caller.
HRESULT CopyOut(const CBstr& text, BSTR* out) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

void LogRequest(const CBstr& request) {
  // The request is added to the log record of the member now running under KxMethod. Outside such
  // a frame there is nothing to write to, and the request goes unlogged.
  if (KxMethodFrame* frame = KxMethodFrame::Current()) {
    frame->Record().AddMsg(Global::RedactSecretItems(request.GetString()).GetString());
  }
}

// The items 1..Count of a VARIANT that holds a list object, as texts. E_INVALIDARG for another
// VARIANT or an item of a type the caller does not take.
HRESULT ListTexts(const VARIANT& value, bool numbersToo, CBstrList& texts) {
  // IDispatch derives from IUnknown and both pointers share the same place in the VARIANT, so
  // punkVal serves for either type. By-reference variants do not match and are refused.
  if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal) return E_INVALIDARG;
  CComPtr<IList> list;
  if (FAILED(value.punkVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list))) || !list) {
    return E_INVALIDARG;
  }
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  for (LONG i = 1; i <= count; ++i) {
    // Declared inside the loop so that each turn starts with an empty value and frees the one
    // before; get_Item would otherwise write over a text or object still held.
    _variant_t item;
    hr = list->get_Item(i, &item);
    if (FAILED(hr)) return hr;
    if (item.vt == VT_BSTR) {
      texts.push_back(KxBstrText(item.bstrVal));
    } else if (numbersToo && item.vt == VT_I2) {
      // Numbers are turned into text so that mixed lists can be joined later: a 16-bit 42 and the
      // text "42" give the same entry.
      texts.push_back(CBstr(static_cast<int>(item.iVal)));
    } else if (numbersToo && item.vt == VT_I4) {
      texts.push_back(CBstr(static_cast<int>(item.lVal)));
    } else {
      // Entries read before the bad one stay in texts, so a caller must not use the list after a
      // failure.
      return E_INVALIDARG;
    }
  }
  return S_OK;
}

}  // namespace

CBstr CCustomizationUsers::DomainUsersRequest() {
  CKxUserSession* session = LinkCopy().UserSession();
  // Thrown because the return value is the record text and has no room for an error. Nothing
  // catches it in AskDomainUsers, so it travels up to the KxMethod wrapper of the calling member.
  if (!session) throw CGenException(KxOLE_DBNOTCONNECTED, u"Project is not connected.");
  CFRec request;
  request.AddItem(u"DOMAIN_NAME", session->DomainName().GetString());
  request.AddItem(u"CONNECT_AS", u"2");
  request.AddItem(u"PROJECT_NAME", session->ProjectName().GetString());
  request.AddItem(u"SHORT", u"Y");
  return request.GetRecordString();
}

HRESULT CCustomizationUsers::AskDomainUsers(CBstr& answer) {
  const CBstr request = DomainUsersRequest();
  // Logged before the call, so the request is on record even when the server call fails.
  LogRequest(request);
  CComBSTR reply;
  Global::ServerCalls(LinkCopy()).GetDomainUsers(CComBSTR(request.GetString()), &reply);
  answer = KxBstrText(reply);
  return S_OK;
}

// Carries the requests that the server takes by function name: UserExistsInSite, GetUsersIdsInSite
// and GetUsersPropertiesInSite. They differ only in the name and the record passed in.
HRESULT CCustomizationUsers::GenericCall(const WCHAR* function, const CBstr& request, CBstr& answer) {
  LogRequest(request);
  CComBSTR reply;
  Global::ServerCalls(LinkCopy()).GenericFRecCall(CComBSTR(function), CComBSTR(request.GetString()), &reply);
  answer = KxBstrText(reply);
  return S_OK;
}

HRESULT CCustomizationUsers::get_DomainUsers(BSTR* pVal) {
  return KxMethod(this, "get_DomainUsers", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CBstr answer;
    const HRESULT hr = AskDomainUsers(answer);
    if (FAILED(hr)) return hr;
    return CopyOut(answer, pVal);
  });
}

// Gets the same server answer as get_DomainUsers, but filters it here: names are collected from
// the records, those of project users are left out, and the rest are joined with commas.
HRESULT CCustomizationUsers::get_DomainUsersWithoutProjectUsers(BSTR* pVal) {
  return KxMethod(this, "get_DomainUsersWithoutProjectUsers", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CBstr answer;
    const HRESULT hr = AskDomainUsers(answer);
    if (FAILED(hr)) return hr;
    // Used as a sorted set; the bool has no meaning. Exact repeats in the answer collapse into
    // one, while names that differ only in letter case stay separate.
    std::map<CBstr, bool, NameLess> names;
    CFRec records(answer);
    int state = 0;
    // A result of 1 means a record was read and a negative one means an unreadable answer; other
    // values end the loop normally. state is declared outside the loop so the test below can tell
    // the two endings apart.
    while ((state = records.ReadRecord()) == 1) {
      const WCHAR* name = records.GetValue(u"USER_NAME");
      if (name) names[CBstr(name)] = true;
    }
    if (state < 0) {
      return Global::MakeKxError(KxOLE_INVALID_PARAM, u"The domain users answer is not readable.", GUID_NULL,
                                 GUID_NULL);
    }
    std::shared_ptr<const UserMap> users = Current();
    CBstr result;
    for (const auto& entry : names) {
      bool projectUser = false;
      for (const auto& user : *users) {
        // Project names are compared without regard to case, so the map's case-sensitive find
        // would miss some. Users marked deleted are still in the snapshot and count as project
        // users.
        if (user.first.CompareNoCase(entry.first.GetString()) == 0) {
          projectUser = true;
          break;
        }
      }
      if (projectUser) continue;
      result += entry.first;
      // Each name is followed by a comma, the last one too: if the domain has "anna" and "bob" and
      // the project has "Bob", the result is "anna,". With no name left it is an empty text, not
      // null.
      result += u",";
    }
    return CopyOut(result, pVal);
  });
}

HRESULT CCustomizationUsers::SendAddSiteUser(BSTR userName, BSTR fullName, BSTR email, BSTR description, BSTR phone,
                                             const WCHAR* domainAuthentication, const VARIANT& group) {
  _variant_t groupText;
  // Lets a caller give the group as text or as a number, so 7 is sent as "7". A value that cannot
  // be converted ends the call before anything is sent.
  HRESULT hr = VariantChangeType(&groupText, &group, 0, VT_BSTR);
  if (FAILED(hr)) return E_INVALIDARG;
  CFRec request;
  request.AddItem(u"username", userName ? userName : u"");
  request.AddItem(u"fullname", fullName ? fullName : u"");
  request.AddItem(u"Email", email ? email : u"");
  request.AddItem(u"Description", description ? description : u"");
  request.AddItem(u"Phone", phone ? phone : u"");
  request.AddItem(u"Group", groupText.bstrVal ? groupText.bstrVal : u"");
  // A null pointer leaves the item out and an empty text sends it empty. This is the only
  // difference between the requests of AddSiteUser and AddSiteAuthenticatedUser.
  if (domainAuthentication) request.AddItem(u"US_DOM_AUTH", domainAuthentication);
  const CBstr text = request.GetRecordString();
  LogRequest(text);
  CComBSTR reply;
  Global::ServerCalls(LinkCopy()).AddSiteUser(CComBSTR(text.GetString()), &reply);
  return S_OK;
}

HRESULT CCustomizationUsers::AddSiteUser(BSTR UserName, BSTR FullName, BSTR Email, BSTR Description, BSTR Phone,
                                         VARIANT Group) {
  return KxMethod(this, "AddSiteUser", [&]() -> HRESULT {
    return SendAddSiteUser(UserName, FullName, Email, Description, Phone, nullptr, Group);
  });
}

HRESULT CCustomizationUsers::AddSiteAuthenticatedUser(BSTR UserName, BSTR FullName, BSTR Email, BSTR Description,
                                                      BSTR Phone, BSTR DomainAuthentication, VARIANT Group) {
  return KxMethod(this, "AddSiteAuthenticatedUser", [&]() -> HRESULT {
    // A null argument becomes an empty text, because passing null on would drop the item and turn
    // this into a plain AddSiteUser request.
    return SendAddSiteUser(UserName, FullName, Email, Description, Phone,
                           DomainAuthentication ? DomainAuthentication : u"", Group);
  });
}

HRESULT CCustomizationUsers::UserExistsInSite(BSTR UserName, VARIANT_BOOL* pVal) {
  return KxMethod(this, "UserExistsInSite", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    CFRec request;
    request.AddItem(u"USER_NAME", UserName ? UserName : u"");
    CBstr answer;
    HRESULT hr = GenericCall(u"UserExistsInSite", request.GetRecordString(), answer);
    if (FAILED(hr)) return hr;
    CFRec reply(answer);
    // A reply without a readable record counts as "does not exist": the call succeeds and *pVal
    // keeps the VARIANT_FALSE set at the start.
    if (reply.ReadRecord() != 1) return S_OK;
    const WCHAR* exists = reply.GetValue(u"ASSERT_USER_EXIST");
    *pVal = exists && lstrcmpiW(exists, u"Y") == 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationUsers::GetUsersIdsInSite(BSTR Pattern, VARIANT_BOOL ExcludeProjectUsers, BSTR* pVal) {
  return KxMethod(this, "GetUsersIdsInSite", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CFRec request;
    request.AddItem(u"FORMAT", u"List");
    request.AddItem(u"FIELDS", u"USER_ID");
    // A null or empty pattern leaves NAMELIKE out of the request altogether instead of sending it
    // empty.
    if (Pattern && *Pattern) request.AddItem(u"NAMELIKE", Pattern);
    // Any nonzero value counts as true, so both VARIANT_TRUE, which is -1, and a plain 1 give "Y".
    request.AddItem(u"IS_EXCLUDE_USERS_IN_CURRENT_PPROJECT", ExcludeProjectUsers ? u"Y" : u"N");
    CBstr answer;
    const HRESULT hr = GenericCall(u"GetUsersIdsInSite", request.GetRecordString(), answer);
    if (FAILED(hr)) return hr;
    return CopyOut(answer, pVal);
  });
}

HRESULT CCustomizationUsers::GetUsersPropertiesInSite(VARIANT Fields, VARIANT Ids, BSTR* pVal) {
  return KxMethod(this, "GetUsersPropertiesInSite", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CBstrList fields;
    // Field names must be texts, so a number in this list is E_INVALIDARG, while the ids below may
    // be either. Both lists are read in full before the request is built, so a bad entry means
    // nothing is sent.
    HRESULT hr = ListTexts(Fields, false, fields);
    if (FAILED(hr)) return hr;
    CBstrList ids;
    hr = ListTexts(Ids, true, ids);
    if (FAILED(hr)) return hr;
    CFRec request;
    request.AddItem(u"FIELDS", CBstr(fields, u',').GetString());
    // Joined with commas into one item: the number 3 and the text "7" are sent as "3,7".
    request.AddItem(u"USER_ID", CBstr(ids, u',').GetString());
    CBstr answer;
    hr = GenericCall(u"GetUsersPropertiesInSite", request.GetRecordString(), answer);
    if (FAILED(hr)) return hr;
    return CopyOut(answer, pVal);
  });
}
