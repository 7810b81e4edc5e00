/*
 * Decides feature access by reading the user session from the link, then comparing a project
 * setting's mask with the user's group mask. The two mask checks read a shared group in opposite
 * ways: in IsAllowedBySettingMask it denies access, in IsExtendedStorageAllowedByGroups it grants
 * it. A failed read ends in false, so callers cannot tell an error from a refusal.
 */
#include "runtime/permissions/feature_checks.h"

#include "kx/com/comptr.h"
#include "kx/text.h"
#include "runtime/permissions/hex_mask_combine.h"
#include "runtime/strings/cbstr.h"

namespace Global {

namespace {

// Gives null for a null link as well, so a caller that has a session also knows that the link can
// be used.
CComPtr<_IKxUserSessionAccess> SessionOf(_IKxServerLinkAccess* link) {
  CComPtr<_IKxUserSessionAccess> session;
  _IKxUserSessionAccess* raw = nullptr;
  if (link && SUCCEEDED(link->UserSession(&raw))) session.Attach(raw);
  return session;
}

// The return value tells only whether both flags could be read; the answer is in the output, true
// when either flag is set.
bool Privileged(_IKxUserSessionAccess* session, bool& privileged) {
  VARIANT_BOOL first = VARIANT_FALSE;
  VARIANT_BOOL nested = VARIANT_FALSE;
  if (FAILED(session->PrivilegedFlag(&first)) || FAILED(session->NestingFlag(&nested))) return false;
  privileged = first != VARIANT_FALSE || nested != VARIANT_FALSE;
  return true;
}

bool Setting(_IKxServerLinkAccess* link, const WCHAR* name, CBstr& value) {
  CComPtr<IProjectProperties> properties;
  if (FAILED(link->ProjectProperties(&properties)) || !properties) return false;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = SysAllocString(name);
  BSTR text = nullptr;
  HRESULT hr = key.bstrVal ? properties->get_ParamValue(key, &text) : E_OUTOFMEMORY;
  // Frees the name allocated for the key, on success and failure alike.
  VariantClear(&key);
  if (FAILED(hr)) return false;
  value.Assign(text, false);
  return true;
}

bool UserMask(_IKxUserSessionAccess* session, CBstr& mask) {
  BSTR text = nullptr;
  if (FAILED(session->GroupMask(&text))) return false;
  mask.Assign(text, false);
  return true;
}

}  // namespace

bool IsAllowedBySettingMask(const WCHAR* name, _IKxServerLinkAccess* link) {
  try {
    CComPtr<_IKxUserSessionAccess> session = SessionOf(link);
    if (!session) return false;
    CBstr setting;
    if (!Setting(link, name, setting) || setting.IsEmpty()) return false;
    CBstr user;
    bool privileged = false;
    if (!UserMask(session, user) || !Privileged(session, privileged)) return false;
    // With setting "8" and user mask "C" both hold group 0, so only a privileged session is
    // allowed; with user mask "4" nothing is shared and the result is true.
    return !(HexMasksIntersect(setting.GetString(), user.GetString()) && !privileged);
  } catch (...) {
    return false;
  }
}

bool IsExtendedStorageAllowedByGroups(_IKxServerLinkAccess* link) {
  try {
    CComPtr<_IKxUserSessionAccess> session = SessionOf(link);
    if (!session) return false;
    bool privileged = false;
    if (!Privileged(session, privileged)) return false;
    // A privileged session is accepted before the setting is read, so an empty or unreadable
    // setting does not matter to it.
    if (privileged) return true;
    CBstr setting;
    if (!Setting(link, u"ALLOW_EXTENDED_STORAGE", setting) || setting.IsEmpty()) return false;
    CBstr user;
    return UserMask(session, user) && HexMasksIntersect(setting.GetString(), user.GetString());
  } catch (...) {
    return false;
  }
}

bool IsExtendedStorageAllowed(_IKxServerLinkAccess* link) {
  try {
    if (!SessionOf(link)) return false;
    if (IsExtendedStorageAllowedByGroups(link)) return true;
    BSTR text = nullptr;
    BSTR name = SysAllocString(u"DISABLE_EXTENDED_STORAGE");
    HRESULT hr = name ? link->ProjectParameter(name, &text) : E_OUTOFMEMORY;
    SysFreeString(name);
    if (FAILED(hr)) return false;
    CBstr value;
    value.Assign(text, false);
    // Only the single letter counts: "No", an empty value or "Y" leaves the feature off.
    return value.GetLength() == 1 && (value[0] == u'N' || value[0] == u'n');
  } catch (...) {
    return false;
  }
}

}  // namespace Global
