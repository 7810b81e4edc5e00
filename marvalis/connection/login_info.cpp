/*
 * Holds the state of one login and answers questions about it, with the site parameters in a map
 * that ignores letter case. The constructor parses the parameter text first, then consults the
 * result to decide whether the last-login record is kept too. Later answers come from stored
 * members or from lookups in that map, and the two bypass questions also take in a state raised on
 * the calling thread.
 */
#include "connection/login_info.h"

#include "connection/bypass_guard.h"
#include "framework_seams.h"
#include "kx/clock.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/dates/server_date.h"
#include "runtime/records/cfrec.h"

namespace {

CBstr UpperCased(const CBstr& text) {
  CBstr upper(text);
  upper.MakeUpper();
  return upper;
}

}  // namespace

CLoginInfo::CLoginInfo(const CBstr& serverAddress, const CBstr& userName, const CBstr& credential, LONG loginKind,
                       DATE serverTime, const CBstr& parametersText, const CBstr& loginSessionId,
                       const CBstr& loginSessionKey, const CBstr& lastLoginText)
    : userName_(userName),
      serverAddress_(serverAddress),
      credential_(credential),
      loginSessionId_(loginSessionId),
      loginSessionKey_(loginSessionKey),
      serverTime_(serverTime),
      loginTick_(GetTickCount64()),
      loginKind_(loginKind) {
  const BYTE privileged = (loginKind == 1 || loginKind == 2) ? 1 : 0;
  fieldCheckBypassFlag_ = privileged;
  workflowBypassFlag_ = privileged;
  // Must run before the lookup below, which reads the map this call fills.
  ReadParameters(parametersText);
  CBstr display;
  GetParameterValue(u"DISPLAY_LAST_LOGIN_ATTEMPT", display);
  if (display.CompareNoCase(u"Y") == 0 && !lastLoginText.IsEmpty()) ReadLastLogin(lastLoginText);
}

CLoginInfo::~CLoginInfo() = default;

void CLoginInfo::ReadParameters(const CBstr& parametersText) {
  if (parametersText.IsEmpty()) return;
  // When a name occurs twice, in whatever letter case, the later record's value replaces the
  // earlier one.
  CFRec record(parametersText);
  while (record.ReadRecord() == 1) parameters_[UpperCased(record.GetValue(u"PARAM_NAME"))] = record.GetValue(u"PARAM_VALUE");
}

void CLoginInfo::ReadLastLogin(const CBstr& lastLoginText) {
  CFRec record(lastLoginText);
  // Without a record neither parameter is added, so a lookup reports them missing rather than
  // empty.
  if (record.ReadRecord() != 1) return;
  parameters_[u"NUM_OF_FAILED_ATTEMPT"] = record.GetValue(u"NUM_OF_FAILED_ATTEMPT");
  // An unreadable date is kept empty rather than shown wrong.
  CBstr localDate;
  Global::ServerDateTimeToLocalText(record.GetValue(u"LAST_SUCCESSFUL_LOGIN_DATE"), localDate);
  parameters_[u"LAST_SUCCESSFUL_LOGIN_DATE"] = localDate;
}

CBstr& CLoginInfo::UserName() { return userName_; }
// Returned by value, unlike the other texts, so a caller's edits do not reach the member;
// SetCredential replaces it.
CBstr CLoginInfo::Credential() { return credential_; }
CBstr& CLoginInfo::ServerAddress() { return serverAddress_; }
BYTE* CLoginInfo::FieldCheckBypassFlag() { return &fieldCheckBypassFlag_; }
BYTE* CLoginInfo::WorkflowBypassFlag() { return &workflowBypassFlag_; }
BYTE CLoginInfo::NestingFlag() { return nestingFlag_; }
CBstr& CLoginInfo::LoginSessionId() { return loginSessionId_; }
CBstr& CLoginInfo::LoginSessionKey() { return loginSessionKey_; }
CBstr& CLoginInfo::ClientType() { return clientType_; }

void CLoginInfo::Clear() {
  fieldCheckBypassFlag_ = 0;
  workflowBypassFlag_ = 0;
  loginKind_ = 0;
  nestingFlag_ = 0;
  userName_ = CBstr();
  credential_ = CBstr();
  serverAddress_ = CBstr();
  loginSessionId_ = CBstr();
  loginSessionKey_ = CBstr();
  serverTime_ = 0;
  // A zero tick no longer marks a login: a time measured from it would count from system start.
  loginTick_ = 0;
  // With the map empty, IsInternalAuthentication answers true, as it does for a blank parameter.
  parameters_.clear();
}

LONG CLoginInfo::GetParameterValue(const CBstr& name, CBstr& value) const {
  // The result is dropped, so a missing parameter and an empty one look the same here;
  // TryGetParameterValue tells them apart.
  TryGetParameterValue(name, value);
  return 0;
}

bool CLoginInfo::TryGetParameterValue(const CBstr& name, CBstr& value) const {
  const auto found = parameters_.find(name);
  if (found == parameters_.end()) {
    // Overwrites whatever the caller's text held, so an old value cannot pass for a found one.
    value = CBstr();
    return false;
  }
  value = found->second;
  return true;
}

HRESULT CLoginInfo::GetParameterNames(IList** names) const {
  if (!names) return E_POINTER;
  *names = nullptr;
  CComPtr<IList> list;
  HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  // The map's order is the name order; its names are stored upper-cased.
  for (const auto& parameter : parameters_) {
    CComVariant name;
    name.vt = VT_BSTR;
    // The variant owns this string and frees it at the end of each turn.
    name.bstrVal = SysAllocStringLen(parameter.first.GetString(), static_cast<UINT>(parameter.first.GetLength()));
    if (!name.bstrVal) return E_OUTOFMEMORY;
    hr = list->Add(name);
    if (FAILED(hr)) return hr;
  }
  *names = list.Detach();
  return S_OK;
}

bool CLoginInfo::IsLegacyTestToolClient() const {
  static constexpr WCHAR kSuperPrefix[] = u"super@";
  constexpr int kSuperPrefixLength = 6;
  CBstr type(clientType_);
  // The prefix is matched in exact case, the rest in any case: "super@dz-automated" loses its 6
  // leading characters and matches, while "SUPER@DZ-AUTOMATED" keeps them and does not.
  if (type.Left(kSuperPrefixLength).Compare(kSuperPrefix) == 0) type = type.Mid(kSuperPrefixLength);
  return type.CompareNoCase(u"DZ-AUTOMATED") == 0;
}

bool CLoginInfo::FieldCheckBypass() const {
  return fieldCheckBypassFlag_ != 0 || Global::FieldCheckBypassRaisedOnThread();
}

bool CLoginInfo::WorkflowBypass() const { return workflowBypassFlag_ != 0 || Global::WorkflowBypassRaisedOnThread(); }

bool CLoginInfo::IsInternalAuthentication() const {
  CBstr kind;
  GetParameterValue(CBstr(u"AUTHENTICATION"), kind);
  kind.Trim();
  return kind.IsEmpty() || kind.CompareNoCase(u"Zenthra") == 0;
}
