#include "kx/log_secret_names.h"

#include <string>

namespace {

// Passwords under any of their spellings, directory credentials, the session keys (LOGIN_SESSION_KEY,
// SRC_LS_KEY), the single-sign-on login's token and the password-reset cipher.
constexpr KxLogSecretName kNames[] = {
    {u"PASSW", true},         {u"PSWRD", true},       {u"SESSION_KEY", true}, {u"LS_KEY", true},
    {u"AUTHENTICATION_TOKEN", true}, {u"US_DOM_AUTH", false}, {u"SSPR_CIPHER", false},
};

}  // namespace

std::span<const KxLogSecretName> KxLogSecretNames() { return kNames; }

bool KxIsLogSecretName(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  for (const KxLogSecretName& secret : kNames) {
    if (secret.anywhere ? upper.find(secret.text) != std::u16string::npos : upper == secret.text) return true;
  }
  return false;
}
