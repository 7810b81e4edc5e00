/*
 * Answers version queries from the version resource of the module's own file. get_ZnVersion goes
 * through get_ZnVersionEx to ReadVersion, which under the object's lock finds the module's file
 * name, fetches the FileVersion text and splits it into numbers. The result stays in version_, and
 * read_ marks it as usable. Only a full success sets read_, so a failed read is tried again at the
 * next call. get_MoskerVersion stands apart and returns a constant.
 */
#include "connection/product_info.h"

#include <vector>

#include "kx/debugout.h"
#include "kx/format.h"
#include "kx/module.h"
#include "kx/module_self.h"
#include "kx/text.h"
#include "kx/version_info.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/module_strings.h"

// This library's version information: the version the build defines (the top-level project()).
KX_FILE_VERSION(KX_MODULE_FILE_VERSION);

namespace {

// A version text whose minor part is not one or two characters.
constexpr HRESULT kVersionParseError = static_cast<HRESULT>(0x80044005);
// "Error while parsing file version. ... instead got " in the module's string table.
constexpr UINT kVersionParseTextId = 700;
constexpr LONG kMoskerVersion = 4;
constexpr DWORD kModuleNameBuffer = 260;

// Conversion stops at the first character that is not a digit, so "79b" counts as 79.
LONG Number(const std::u16string& text) { return _wtol(text.c_str()); }

// This library's own file name: a buffer of the usual path length first, then one of the
// reported size plus one when the name did not fit.
HRESULT ThisModuleFileName(std::u16string& name) {
  std::vector<WCHAR> buffer(kModuleNameBuffer);
  DWORD length = GetModuleFileNameW(KxThisModule(), buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length equal to the buffer size leaves no room for the terminator, so it counts as a name
  // that did not fit.
  if (length >= buffer.size()) {
    buffer.resize(static_cast<size_t>(length) + 1);
    length = GetModuleFileNameW(KxThisModule(), buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  // Zero means the call failed; a length that still fills the buffer means the name may be cut
  // off, and a cut-off name could lead to the wrong file.
  if (length == 0 || length >= buffer.size()) return E_FAIL;
  name.assign(buffer.data(), length);
  return S_OK;
}

}  // namespace

HRESULT KxParseFileVersion(const std::u16string& text, KxProductVersion& version, std::u16string* errorText) {
  static constexpr char16_t kSeparators[] = u".,-;";
  const size_t first = text.find_first_of(kSeparators);
  if (first == std::u16string::npos) return E_FAIL;
  const size_t second = text.find_first_of(kSeparators, first + 1);
  if (second == std::u16string::npos) return E_FAIL;
  const size_t third = text.find_first_of(kSeparators, second + 1);
  if (third == std::u16string::npos) return E_FAIL;

  const std::u16string minor = text.substr(first + 1, second - first - 1);
  KxProductVersion parsed;
  if (minor.size() == 1) {
    parsed.minor = 0;
    parsed.minorMinor = Number(minor);
  } else if (minor.size() == 2) {
    parsed.minor = Number(minor.substr(0, 1));
    parsed.minorMinor = Number(minor.substr(1, 1));
  } else {
    if (errorText) *errorText = std::u16string(CBstrFromResourceId(kVersionParseTextId).GetString()) + text;
    return kVersionParseError;
  }
  parsed.major = Number(text.substr(0, first));
  parsed.build = Number(text.substr(second + 1, third - second - 1));
  // Assigned only once every part is converted, so a failed parse leaves the caller's version as
  // it was. ReadVersion relies on this when it passes version_ itself.
  version = parsed;
  return S_OK;
}

HRESULT KxReadFileVersionText(const std::u16string& file, std::u16string& text) {
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
  if (size == 0) return E_FAIL;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return E_FAIL;
  void* translations = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translations, &length)) return E_FAIL;
  // Entries of (language, code page); the first that has a FileVersion is used.
  const auto* ids = static_cast<const WORD*>(translations);
  // The length is in bytes and each entry takes two WORDs: 8 bytes give 4 WORDs, so i runs over 0
  // and 2. Testing i + 1 keeps a half entry at the end from being read.
  for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
    OutputDebugStringW(u"Getting version :\n");
    const std::u16string name = KxFormat(u"\\StringFileInfo\\%04X%04X\\FileVersion", ids[i], ids[i + 1]);
    void* value = nullptr;
    UINT characters = 0;
    if (VerQueryValueW(block.data(), name.c_str(), &value, &characters) && characters > 0) {
      // The reported count includes the terminating null, which must not become part of the text.
      text.assign(static_cast<const WCHAR*>(value), characters - 1);
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT CProductInfo::Create(IProductInfo2** out) {
  return KxCreate<CProductInfo>(out);
}

HRESULT CProductInfo::get_ZnVersion(LONG* major, LONG* minor, LONG* build) {
  // get_ZnVersionEx rejects a null pointer, so the digit this method does not return still needs a
  // place to go.
  LONG minorMinor = 0;
  return get_ZnVersionEx(major, minor, &minorMinor, build);
}

HRESULT CProductInfo::get_MoskerVersion(LONG* version) {
  return KxMethod(this, "get_MoskerVersion", [&]() -> HRESULT {
    if (!version) return E_POINTER;
    *version = kMoskerVersion;
    return S_OK;
  });
}

HRESULT CProductInfo::get_ZnVersionEx(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) {
  return KxMethod(this, "get_ZnVersion", [&]() -> HRESULT {
    for (LONG* out : {major, minor, minorMinor, build}) {
      if (!out) return E_POINTER;
      *out = 0;
    }
    KxProductVersion version;
    const HRESULT hr = ReadVersion(version);
    if (FAILED(hr)) return hr;
    *major = version.major;
    *minor = version.minor;
    *minorMinor = version.minorMinor;
    *build = version.build;
    return hr;
  });
}

HRESULT CProductInfo::ReadVersion(KxProductVersion& version) {
  // Under the object's lock, so that a second caller never sees a half-written version.
  ObjectLock lock(this);
  if (read_) {
    version = version_;
    return S_OK;
  }
  std::u16string file, text;
  if (FAILED(ThisModuleFileName(file)) || FAILED(KxReadFileVersionText(file, text))) return E_FAIL;
  std::u16string errorText;
  const HRESULT hr = KxParseFileVersion(text, version_, &errorText);
  // Only the parse error carries a text for the caller; a version with too few separators comes
  // back as a bare E_FAIL.
  if (hr == kVersionParseError) return KxMethodError(hr, errorText.c_str());
  if (FAILED(hr)) return hr;
  read_ = true;
  version = version_;
  return S_OK;
}
