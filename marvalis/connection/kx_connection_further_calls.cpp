// The connection's session tokens and identifiers, its generic server calls, the linked projects
// and the self-service password reset.
#include <cstring>
#include <vector>

#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "kx/base64.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"
#include "runtime/utils/password_obfuscation.h"
#include "runtime/xml/xml_basic_set.h"
#include "runtime/strings/bstr_text.h"

namespace {

// The one server function a client may call before a project is open; compared exactly.
constexpr const WCHAR* kSessionFreeFunction = u"GetLastChangeTimeRequest";

bool IsSessionFree(BSTR function) {
  return function && std::u16string_view(function) == std::u16string_view(kSessionFreeFunction);
}


// A decimal session id; -1 for 0, an empty text, a text that is not wholly a decimal number or
// one out of the 32-bit range.
LONG SessionIdNumber(const CBstr& text) {
  const std::u16string_view digits(text.GetString(), text.GetLength());
  size_t position = 0;
  const bool negative = !digits.empty() && digits[0] == u'-';
  if (negative || (!digits.empty() && digits[0] == u'+')) position = 1;
  if (position == digits.size()) return -1;
  int64_t value = 0;
  for (; position < digits.size(); ++position) {
    const char16_t c = digits[position];
    if (c < u'0' || c > u'9') return -1;
    value = value * 10 + (c - u'0');
    if (value > 0x80000000LL) return -1;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL || value == 0) return -1;
  return static_cast<LONG>(value);
}

}  // namespace

HRESULT CKxConnection::get_ApplicativeSessionCookie(BSTR* pVal) {
  return KxMethod(this, "GetApplicativeSessionCookie", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CBstr id, key;
    {
      ObjectLock lock(this);
      CLoginInfo* login = link_.LoginInfo();
      if (!link_.UserSession() || !login) return S_FALSE;
      id = login->LoginSessionId();
      key = login->LoginSessionKey();
    }
    CXmlBasicSet set(u"ZnApplicativeSessionCookie");
    set.SetValue(u"LOGIN_SESSION_ID", _variant_t(id.GetString()));
    set.SetValue(u"LOGIN_SESSION_KEY", _variant_t(key.GetString()));
    CBstr xml;
    set.GetXmlText(xml);
    // The text's UTF-16 units, each as two bytes, low byte first.
    std::vector<BYTE> bytes;
    bytes.reserve(static_cast<size_t>(xml.GetLength()) * 2);
    for (int i = 0; i < xml.GetLength(); ++i) {
      const char16_t unit = xml.GetString()[i];
      bytes.push_back(static_cast<BYTE>(unit & 0xFF));
      bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    const std::u16string cookie = KxBase64Encode(bytes.data(), bytes.size(), u"");
    *pVal = SysAllocStringLen(cookie.data(), static_cast<UINT>(cookie.size()));
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CKxConnection::ServerToken(const char* method, const WCHAR* function, BSTR* pVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<IKxServerApi4> transport;
    {
      // The session check (1021 without project) is made on the link's state as it is now.
      ObjectLock lock(this);
      transport = link_.operator->();
    }
    CComBSTR reply;
    KxRaising<IKxServerApi4>(transport.p).GenericFRecCall(CComBSTR(function), CComBSTR(u""), &reply);
    *pVal = reply.Detach();
    return S_OK;
  });
}

HRESULT CKxConnection::get_AuthenticationToken(BSTR* pVal) {
  return ServerToken("get_AuthenticationToken", u"CreateGrendiToken", pVal);
}

HRESULT CKxConnection::get_LDAPToken(BSTR* pVal) { return ServerToken("get_LDAPToken", u"CreateLdapGrendiToken", pVal); }

HRESULT CKxConnection::get_SessionToken(BSTR* pVal) { return ServerToken("get_SessionToken", u"GetSessionToken", pVal); }

HRESULT CKxConnection::SessionNumber(const char* method, bool project, LONG* pVal) {
  return KxMethod(this, method, [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = -1;
    ObjectLock lock(this);
    CKxUserSession* session = link_.UserSession();
    if (!session) return S_OK;
    *pVal = SessionIdNumber(project ? session->ProjectSessionId() : session->LoginSessionId());
    return S_OK;
  });
}

HRESULT CKxConnection::get_LoginSessionId(LONG* pVal) { return SessionNumber("get_LoginSessionId", false, pVal); }

HRESULT CKxConnection::get_ProjectSessionId(LONG* pVal) { return SessionNumber("get_ProjectSessionId", true, pVal); }

// The transport is taken under the connection lock (the session check reads the link's context,
// which a login or disconnection changes) and called outside it. The session-free function goes
// through the single-call accessor: the link's own switch stays as it is, so no other thread's
// call runs unchecked meanwhile, and every failure is answered as it came.
HRESULT CKxConnection::GenericOneParamCall(BSTR FunctionName, BSTR Parameter, BSTR* Reply) {
  return KxMethod(this, "GenericOneParamCall", [&]() -> HRESULT {
    if (!Reply) return E_POINTER;
    *Reply = nullptr;
    CComPtr<IKxServerApi4> transport;
    {
      ObjectLock lock(this);
      if (IsSessionFree(FunctionName)) {
        transport = SessionFreeTransport();
      } else {
        transport = link_.operator->();
      }
    }
    KxRaising<IKxServerApi4>(transport.p).GenericFRecCall(FunctionName, Parameter, Reply);
    return S_OK;
  });
}

HRESULT CKxConnection::GenericOneParamStreamDownloadCall(BSTR FunctionName, BSTR Request, BSTR LocalFile,
                                                         BSTR* Reply) {
  return KxMethod(this, "GenericOneParamStreamDownloadCall", [&]() -> HRESULT {
    if (!Reply) return E_POINTER;
    *Reply = nullptr;
    CComPtr<IKxServerApi4> transport;
    {
      ObjectLock lock(this);
      transport = link_.operator->();
    }
    KxRaising<IKxServerApi4>(transport.p).GenericStreamDownloadCall(FunctionName, Request, LocalFile, Reply);
    return S_OK;
  });
}

HRESULT CKxConnection::GetLinkedProjects(BSTR DomainName, BSTR ProjectName, BSTR LinkType, IList** ProjectsList) {
  return KxMethod(this, "GetLinkedProjects", [&]() -> HRESULT {
    if (!ProjectsList) return E_POINTER;
    *ProjectsList = nullptr;
    ObjectLock lock(this);
    CheckState(false);
    CFRec request;
    request.AddItem(u"DOMAIN_NAME", DomainName ? DomainName : u"");
    request.AddItem(u"PROJECT_NAME", ProjectName ? ProjectName : u"");
    request.AddItem(u"PROJECT_LINK_DIRECTION", u"TO");
    // A null text and an empty one are the same text to an automation client.
    if (LinkType && LinkType[0] != 0) request.AddItem(u"PROJECT_LINK_TYPE", LinkType);
    CComBSTR reply;
    link_.GetPuidsOfLinkedProjects(KxComBstr(request.GetRecordString()), &reply);
    return BuildStringList(CBstr(static_cast<BSTR>(reply), true), CBstr(), ProjectsList);
  });
}

CComPtr<IKxServerApi4> CKxConnection::SessionFreeTransport() {
  CComPtr<IKxServerApi4> transport = link_.ServerApiForOneCall();
  if (transport) return transport;
  // No server was opened yet: the state check names it (1600 before any initialisation).
  CheckState(false);
  throw CGenException(KxOLE_OBJNOTINITIALIZED, Global::KxErrorText(KxOLE_OBJNOTINITIALIZED).GetString());
}

HRESULT CKxConnection::SSPRSendMail(BSTR Recipient) {
  return KxMethod(this, "SSPRSendMail", [&]() -> HRESULT {
    CFRec request;
    if (Recipient && Recipient[0] != 0) request.AddItem(u"TO", Recipient);
    CComPtr<IKxServerApi4> transport;
    {
      ObjectLock lock(this);
      transport = SessionFreeTransport();
    }
    KxRaising<IKxServerApi4>(transport.p).SSPRSendMail(KxComBstr(request.GetRecordString()));
    return S_OK;
  });
}

HRESULT CKxConnection::SSPRChangePassword(BSTR NewPassword, BSTR Cipher, BSTR UserName) {
  return KxMethod(this, "SSPRChangePassword", [&]() -> HRESULT {
    CFRec request;
    if (UserName && UserName[0] != 0) request.AddItem(u"USER_NAME", UserName);
    if (Cipher && Cipher[0] != 0) request.AddItem(u"SSPR_CIPHER", Cipher);
    CBstr scrambled;
    const WCHAR* password = NewPassword ? NewPassword : u"";
    HRESULT hr = Global::ObfuscatePassword(scrambled, password, static_cast<int>(std::u16string_view(password).size()));
    if (FAILED(hr)) return hr;
    request.AddItem(u"US_PASSWORD", scrambled.GetString());
    CComPtr<IKxServerApi4> transport;
    {
      ObjectLock lock(this);
      transport = SessionFreeTransport();
    }
    KxRaising<IKxServerApi4>(transport.p).SSPRChangePassword(KxComBstr(request.GetRecordString()));
    return S_OK;
  });
}
