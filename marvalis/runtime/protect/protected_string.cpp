#include "protected_string.h"

#include <vector>

#include "kx/dpapi.h"
#include "kx/lasterror.h"
#include "kx/text.h"

namespace Global {
namespace {

// Frees the output blob of the data-protection calls after its bytes were copied.
struct LocalBlob {
  DATA_BLOB blob{};
  ~LocalBlob() { LocalFree(blob.pbData); }
};

}  // namespace

bool IsProtectedText(const WCHAR* text) {
  const WCHAR* found = text ? wcsstr(text, kProtectedMarker) : nullptr;
  return found && found > text;
}

int ProtectString(CBstr& text) {
  const WCHAR* chars = text.GetString();
  const int length = text.GetLength();
  std::vector<BYTE> plain(2 * (static_cast<size_t>(length) + 1));
  for (int i = 0; i < length; ++i) {
    plain[2 * i] = static_cast<BYTE>(chars[i] & 0xFF);
    plain[2 * i + 1] = static_cast<BYTE>(chars[i] >> 8);
  }
  DATA_BLOB in{static_cast<DWORD>(plain.size()), plain.data()};
  LocalBlob sealed;
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &sealed.blob)) return 1;
  static const WCHAR kDigits[] = u"0123456789ABCDEF";
  CBstr result;
  std::vector<WCHAR> hex(2 * static_cast<size_t>(sealed.blob.cbData));
  for (DWORD i = 0; i < sealed.blob.cbData; ++i) {
    hex[2 * i] = kDigits[sealed.blob.pbData[i] >> 4];
    hex[2 * i + 1] = kDigits[sealed.blob.pbData[i] & 0x0F];
  }
  result.Append(hex.data(), static_cast<int>(hex.size()));
  result += kProtectedMarker;
  text = result;
  return 0;
}

int UnprotectString(CBstr& text) {
  const WCHAR* chars = text.GetString();
  const WCHAR* marker = wcsstr(chars, kProtectedMarker);
  const size_t digits = marker ? static_cast<size_t>(marker - chars) : static_cast<size_t>(text.GetLength());
  std::vector<BYTE> sealed;
  for (size_t i = 0; i + 1 < digits; i += 2) {
    const int high = KxHexDigitValue(chars[i]), low = KxHexDigitValue(chars[i + 1]);
    if (high < 0 || low < 0) break;
    sealed.push_back(static_cast<BYTE>(high << 4 | low));
  }
  if (sealed.empty()) return 1;
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), sealed.data()};
  LocalBlob plain;
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &plain.blob)) return 1;
  CBstr result;
  for (DWORD i = 0; i + 1 < plain.blob.cbData; i += 2) {
    const WCHAR c = static_cast<WCHAR>(plain.blob.pbData[i] | plain.blob.pbData[i + 1] << 8);
    if (c == 0) break;
    result += c;
  }
  text = result;
  return 0;
}

int UnprotectIfProtected(CBstr& text) {
  if (!IsProtectedText(text.GetString())) return 0;
  return UnprotectString(text);
}

}  // namespace Global
