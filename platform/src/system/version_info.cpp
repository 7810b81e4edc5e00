// Version information: the version text a module's build placed in its file (see
// kx/version_info.h), read from the file's ELF section table without loading the file.
#include "kx/version_info.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"

namespace {

// In hexadecimal these two values form the 040904B0 of the string path that VerQueryValueW
// accepts, so they have to change together with it.
constexpr WORD kLanguage = 0x0409;
constexpr WORD kCodePage = 0x04B0;
constexpr char kBlockMagic[8] = {'K', 'X', 'V', 'E', 'R', 'B', 'L', '1'};
constexpr size_t kMaxVersionLength = 64;     // a longer text is no version text
constexpr size_t kMaxSectionNames = 1 << 20;  // bound for the section-name table read
constexpr Elf64_Half kMaxSections = 4096;

// The block handed out: fixed head, then the NUL-terminated version text.
struct BlockHead {
  // The magic has no terminating NUL. With the two words after it the head takes 12 bytes, which
  // leaves the UTF-16 text behind it aligned.
  char magic[8];
  WORD language;
  WORD codePage;
};

// A short read sets the stream's fail bit, so true means that all size bytes arrived.
bool ReadAt(std::ifstream& file, uint64_t offset, void* out, size_t size) {
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return file.good();
}

// The version text of a file, or nothing when it has none or is no readable ELF file. Every
// offset and size is checked against bounds: the file is outside input.
std::optional<std::string> ReadVersionText(const std::string& hostPath) {
  std::ifstream file(hostPath, std::ios::binary);
  if (!file) return std::nullopt;
  Elf64_Ehdr head{};
  if (!ReadAt(file, 0, &head, sizeof head)) return std::nullopt;
  if (std::memcmp(head.e_ident, ELFMAG, SELFMAG) != 0 || head.e_ident[EI_CLASS] != ELFCLASS64) return std::nullopt;
  // The entry size must equal the struct the table is read into, the count limits the allocation
  // below, and e_shstrndx is used as an index into that table.
  if (head.e_shentsize != sizeof(Elf64_Shdr) || head.e_shnum == 0 || head.e_shnum > kMaxSections ||
      head.e_shstrndx >= head.e_shnum)
    return std::nullopt;
  std::vector<Elf64_Shdr> sections(head.e_shnum);
  if (!ReadAt(file, head.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return std::nullopt;
  const Elf64_Shdr& namesSection = sections[head.e_shstrndx];
  // A non-empty table is needed for the name lookups, and the upper limit is applied before the
  // string is allocated from a size the file supplies.
  if (namesSection.sh_size == 0 || namesSection.sh_size > kMaxSectionNames) return std::nullopt;
  std::string names(namesSection.sh_size, '\0');
  if (!ReadAt(file, namesSection.sh_offset, names.data(), names.size())) return std::nullopt;
  const std::string wanted = KX_VERSION_SECTION;
  const std::string marker = KX_VERSION_MARKER;
  for (const Elf64_Shdr& section : sections) {
    // A name offset outside the table cannot be compared, and a SHT_NOBITS section has no bytes in
    // the file to read.
    if (section.sh_name >= names.size() || section.sh_type == SHT_NOBITS) continue;
    if (wanted != names.c_str() + section.sh_name) continue;  // c_str() ends every name
    // At least one byte must follow the marker; the extra 1 leaves room for a terminating NUL
    // after 64 characters. A section with the right name but a wrong size or marker ends the
    // search, and later sections are not tried.
    if (section.sh_size <= marker.size() || section.sh_size > marker.size() + kMaxVersionLength + 1) return std::nullopt;
    std::string content(section.sh_size, '\0');
    if (!ReadAt(file, section.sh_offset, content.data(), content.size())) return std::nullopt;
    if (content.compare(0, marker.size(), marker) != 0) return std::nullopt;
    std::string text = content.substr(marker.size());
    // Cuts the text at its first NUL, so padding after it is dropped. A text that starts with a
    // NUL becomes empty and counts as no version.
    text.resize(std::strlen(text.c_str()));
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

// Sets the last error on both failing paths, so the exported functions only have to return their
// failure value. A missing name is an invalid parameter; an unmappable path, an unreadable file
// and a file without version text all report the same resource error.
std::optional<std::u16string> VersionOf(LPCWSTR file) {
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  const std::string hostPath = KxHostPath(file);
  std::optional<std::string> text = hostPath.empty() ? std::nullopt : ReadVersionText(hostPath);
  if (!text) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return std::nullopt;
  }
  return KxFromUtf8(*text);
}

// Counts the terminating NUL: a version of three characters needs 12 + 4 * 2 = 20 bytes.
DWORD BlockSize(const std::u16string& version) {
  return static_cast<DWORD>(sizeof(BlockHead) + (version.size() + 1) * sizeof(WCHAR));
}

// Folds ASCII letters only. The loop stops when either name ends, and the last comparison is true
// only if both ended together, so a prefix does not match.
bool SameName(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b) {
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    if (fold(*a) != fold(*b)) return false;
  }
  return *a == *b;
}

}  // namespace

// Returns 0 on failure, with the last error set by VersionOf.
DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle) {
  if (handle) *handle = 0;
  std::optional<std::u16string> version = VersionOf(file);
  return version ? BlockSize(*version) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, void* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The file is read again here, so the size is checked against the present text and not against
  // what an earlier size query returned.
  std::optional<std::u16string> version = VersionOf(file);
  if (!version) return FALSE;
  if (size < BlockSize(*version)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  BlockHead head{};
  std::memcpy(head.magic, kBlockMagic, sizeof kBlockMagic);
  head.language = kLanguage;
  head.codePage = kCodePage;
  auto* bytes = static_cast<unsigned char*>(data);
  std::memcpy(bytes, &head, sizeof head);
  std::memcpy(bytes + sizeof head, version->c_str(), (version->size() + 1) * sizeof(WCHAR));
  return TRUE;
}

// The results point into the caller's block, so they are valid only as long as it is. The block
// carries no length; it must be one that GetFileVersionInfoW filled.
BOOL VerQueryValueW(const void* block, LPCWSTR sub_block, void** buffer, UINT* length) {
  if (buffer) *buffer = nullptr;
  if (length) *length = 0;
  if (!block || !sub_block || !buffer || !length) return FALSE;
  auto* bytes = static_cast<const unsigned char*>(block);
  if (std::memcmp(bytes, kBlockMagic, sizeof kBlockMagic) != 0) return FALSE;
  // This length is in bytes and covers language and codePage, which lie next to each other in the
  // head.
  if (SameName(sub_block, u"\\VarFileInfo\\Translation")) {
    *buffer = const_cast<unsigned char*>(bytes + offsetof(BlockHead, language));
    *length = 2 * sizeof(WORD);
    return TRUE;
  }
  if (SameName(sub_block, u"\\StringFileInfo\\040904B0\\FileVersion")) {
    // This length is in characters and includes the NUL, so a version of three characters gives 4.
    auto* text = reinterpret_cast<const WCHAR*>(bytes + sizeof(BlockHead));
    *buffer = const_cast<WCHAR*>(text);
    *length = static_cast<UINT>(std::char_traits<char16_t>::length(text) + 1);
    return TRUE;
  }
  return FALSE;
}
