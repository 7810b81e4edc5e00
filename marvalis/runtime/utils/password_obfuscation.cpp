#include "password_obfuscation.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/codepage.h"
#include "kx/decimal.h"
#include "kx/hresult.h"
#include "kx/shared_keys.h"

namespace Global {
namespace {

constexpr size_t kKeyLength = sizeof(kStoredPasswordScramblerKey) - 1;

}  // namespace

HRESULT ObfuscatePassword(CBstr& result, const WCHAR* password, int length) {
  result.Empty();
  if (length < 0) return E_INVALIDARG;
  if (length == 0) return S_OK;
  if (!password) return E_POINTER;
  const std::string bytes = KxToUtf8(std::u16string_view(password, static_cast<size_t>(length)));
  std::u16string text(kObfuscatedPrefix);
  text.reserve(text.size() + 4 * bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned byte = static_cast<unsigned char>(bytes[i]);
    const unsigned key = static_cast<unsigned char>(kStoredPasswordScramblerKey[i % kKeyLength]);
    text += KxDecimal(byte + key).View();
    text += u'!';
  }
  if (text.size() > static_cast<size_t>(INT32_MAX)) return E_OUTOFMEMORY;  // beyond what a string holds
  result = CBstr(text.c_str(), static_cast<int>(text.size()));
  return S_OK;
}

}  // namespace Global
