// reginspect [/n] [key]
// Prints a key of the platform registry (of the platform root in KX_PLATFORM_ROOT) with its values
// and, unless /n is given, every key below it, in the layout of a .reg file:
//   [HKEY_CLASSES_ROOT\CLSID\{...}]
//   @="default text"
//   "ThreadingModel"="Apartment"
//   "Count"=dword:0000000a
// The key starts with its root: HKEY_CLASSES_ROOT (HKCR), HKEY_CURRENT_USER (HKCU) or
// HKEY_LOCAL_MACHINE (HKLM); without a key the three roots are printed.
// Exit codes: 0 printed, 1 usage, 2 the key does not exist.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/hresult.h"
#include "kx/registry.h"

namespace {

// The full name is what gets printed, even when the command line used the abbreviation.
struct Root {
  const char* name;
  const char* abbreviation;
  HKEY key;
};
const Root kRoots[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
};

// Puts a backslash before each quote and backslash, so C:\a is printed as "C:\\a". Going byte by
// byte is enough: in UTF-8 the bytes of a multi-byte character are all 0x80 or above and cannot
// match either one.
std::string Quoted(const std::u16string& text) {
  std::string out = "\"";
  for (char c : KxToUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Hex(const BYTE* data, DWORD size) {
  std::string out;
  char buf[4];
  for (DWORD i = 0; i < size; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    if (i) out += ',';
    out += buf;
  }
  return out;
}

// Asks for each value twice: the first call passes no data buffer and learns the size, the second
// fetches the bytes. A status other than success, such as the one for no more items, ends the
// list.
void PrintValues(HKEY key) {
  for (DWORD index = 0;; ++index) {
    std::vector<char16_t> name(16384);
    DWORD name_chars = static_cast<DWORD>(name.size());
    DWORD type = 0, size = 0;
    LSTATUS status = RegEnumValueW(key, index, name.data(), &name_chars, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) break;
    // The spare character keeps the buffer non-empty for a value without data; size still holds
    // the real byte count.
    std::vector<BYTE> data(size + sizeof(char16_t));
    // The first call replaced the capacity with the length of the name, so it is set again before
    // the second.
    name_chars = static_cast<DWORD>(name.size());
    status = RegEnumValueW(key, index, name.data(), &name_chars, nullptr, &type, data.data(), &size);
    if (status != ERROR_SUCCESS) break;
    std::u16string value_name(name.data(), name_chars);
    std::string line = value_name.empty() ? "@" : Quoted(value_name);
    line += '=';
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // The size counts bytes, and the stored text may or may not end in a null, so trailing nulls
      // are taken off below.
      std::u16string text(reinterpret_cast<const char16_t*>(data.data()), size / sizeof(char16_t));
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      line += (type == REG_EXPAND_SZ ? "expand:" : "") + Quoted(text);
    } else if (type == REG_DWORD && size == 4) {
      DWORD v;
      std::memcpy(&v, data.data(), 4);
      char buf[16];
      std::snprintf(buf, sizeof buf, "dword:%08x", v);
      line += buf;
    } else {
      // Takes the remaining types and a REG_DWORD that is not 4 bytes long. The type is in hex
      // too: REG_BINARY (3) with the bytes 1 and 255 gives hex(3):01,ff.
      char buf[16];
      std::snprintf(buf, sizeof buf, "hex(%x):", type);
      line += buf + Hex(data.data(), size);
    }
    std::printf("%s\n", line.c_str());
  }
}

// An empty sub stands for parent itself. A key that cannot be opened is passed over without
// output.
void PrintKey(HKEY parent, const std::u16string& sub, const std::string& path, bool recursive) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, sub.empty() ? nullptr : sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::printf("[%s]\n", path.c_str());
  PrintValues(key);
  std::printf("\n");
  if (recursive) {
    // The names are collected first, so the enumeration by index is finished before the recursion
    // starts.
    std::vector<std::u16string> children;
    for (DWORD index = 0;; ++index) {
      char16_t name[256];
      DWORD chars = 256;
      if (RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      children.emplace_back(name, chars);
    }
    for (const std::u16string& child : children) PrintKey(key, child, path + "\\" + KxToUtf8(child), true);
  }
  // Closed only after the recursion, because the children are opened relative to this handle.
  RegCloseKey(key);
}

}  // namespace

int main(int argc, char** argv) {
  bool recursive = true;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcasecmp(argv[i], "/n") == 0 || strcasecmp(argv[i], "-n") == 0)
      recursive = false;
    else if (!path)
      path = argv[i];
    else {
      std::fprintf(stderr, "usage: reginspect [/n] [key]\n");
      return 1;
    }
  }
  if (!path) {
    for (const Root& root : kRoots) PrintKey(root.key, u"", root.name, recursive);
    return 0;
  }
  std::string text = path;
  std::string root_name = text.substr(0, text.find('\\'));
  // "HKCR\CLSID" splits into "HKCR" and "CLSID"; "HKCR" alone and "HKCR\" both leave rest empty.
  std::string rest = text.size() > root_name.size() ? text.substr(root_name.size() + 1) : "";
  for (const Root& root : kRoots) {
    if (strcasecmp(root_name.c_str(), root.name) != 0 && strcasecmp(root_name.c_str(), root.abbreviation) != 0) continue;
    HKEY key = nullptr;
    std::u16string sub = KxFromUtf8(rest);
    // Opened here only to find out whether the key exists, since PrintKey reports nothing to its
    // caller.
    if (RegOpenKeyExW(root.key, sub.empty() ? nullptr : sub.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      std::fprintf(stderr, "reginspect: %s does not exist\n", path);
      return 2;
    }
    RegCloseKey(key);
    PrintKey(root.key, sub, std::string(root.name) + (rest.empty() ? "" : "\\" + rest), recursive);
    return 0;
  }
  std::fprintf(stderr, "reginspect: unknown root in %s\n", path);
  return 1;
}
