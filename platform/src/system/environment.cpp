/*
 * Keeps a process-wide set of environment variables with case-insensitive names, laid over the
 * host's own environment. A lookup fills in the defaults on first use, checks the stored set under
 * its mutex, and turns to the host only when the name has no entry there. Writes change the stored
 * set alone, so the host environment stays as it was. String expansion and the computer and user
 * name calls go through the same lookup, so a changed variable shows in them too.
 */
#include "kx/environment.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "fold_case.h"
#include "kx/codepage.h"
#include "kx/hresult.h"
#include "last_error.h"
#include "root_state.h"

extern char** environ;

namespace kx::sys {
namespace {

struct Variable {
  std::u16string name;
  std::optional<std::u16string> value;  // empty: removed, hiding the host's variable too
};

struct EnvironmentState {
  std::mutex mutex;
  bool ready = false;
  std::map<std::u16string, Variable> variables;  // by folded name
};

EnvironmentState& State() {
  static auto* state = new EnvironmentState;
  return *state;
}

std::u16string DefaultComputerName() {
  std::string name;
  if (const char* configured = std::getenv("COMPUTERNAME"); configured && *configured) {
    name = configured;
  } else {
    // The array starts zeroed and gethostname is given one byte less, so the name stays terminated
    // even when it is cut short.
    char host[256] = {};
    name = gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "KXHOST";
    // Keeps the part before the first dot, so pc7.lan becomes pc7; without a dot the whole name
    // stays.
    name = name.substr(0, name.find('.'));
  }
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::u16string result = KxFromUtf8(name);
  return result.substr(0, MAX_COMPUTERNAME_LENGTH);
}

// The caller must hold the state's mutex. An existing entry is replaced whole, including the
// spelling of its name, and nullopt stores a removal instead of erasing the entry.
void Put(EnvironmentState& state, std::u16string name, std::optional<std::u16string> value) {
  std::u16string folded = FoldCase(name);
  state.variables[folded] = Variable{std::move(name), std::move(value)};
}

// The caller must hold the state's mutex. Lookup and set both call this first, so a default can't
// overwrite a value the program has set.
void EnsureDefaults(EnvironmentState& state) {
  if (state.ready) return;
  state.ready = true;
  const std::u16string user = KxFromUtf8(HostUserName());
  const std::u16string profile = u"C:\\Users\\" + user;
  const std::pair<const char16_t*, std::u16string> defaults[] = {
      {u"TEMP", u"C:\\Temp"},
      {u"TMP", u"C:\\Temp"},
      {u"USERPROFILE", profile},
      {u"HOMEDRIVE", u"C:"},
      {u"HOMEPATH", u"\\Users\\" + user},
      {u"APPDATA", profile + u"\\AppData\\Roaming"},
      {u"LOCALAPPDATA", profile + u"\\AppData\\Local"},
      {u"windir", u"C:\\Windows"},
      {u"SystemRoot", u"C:\\Windows"},
      {u"SystemDrive", u"C:"},
      {u"ProgramFiles", u"C:\\Program Files"},
      {u"CommonProgramFiles", u"C:\\Program Files\\Common Files"},
      {u"ProgramData", u"C:\\ProgramData"},
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"OS", u"Windows_NT"},
      {u"COMPUTERNAME", DefaultComputerName()},
      {u"USERNAME", user},
  };
  // Once stored, these win over host variables of the same name, such as a host TEMP.
  for (const auto& [name, value] : defaults) Put(state, name, value);
}

std::optional<std::u16string> HostVariable(std::u16string_view name) {
  const std::string wanted = KxToUtf8(name);
  // The exact spelling is tried first, so it wins when the host has names that differ only in
  // case. Failing that, the first entry that matches without regard to case is taken.
  if (const char* value = std::getenv(wanted.c_str())) return KxFromUtf8(value);
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    const size_t equals = text.find('=');
    if (equals != std::string_view::npos && EqualsNoCase(KxFromUtf8(text.substr(0, equals)), name))
      return KxFromUtf8(text.substr(equals + 1));
  }
  return std::nullopt;
}

std::optional<std::u16string> Lookup(std::u16string_view name) {
  EnvironmentState& state = State();
  {
    std::lock_guard lock(state.mutex);
    EnsureDefaults(state);
    auto found = state.variables.find(FoldCase(name));
    // A removed variable still has an entry, so its nullopt is returned here and the host is not
    // asked.
    if (found != state.variables.end()) return found->second.value;
  }
  return HostVariable(name);
}

// Copies a text with the designed platform's size rule: the length when it fits, else the
// size needed including the terminator.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  // For the text "abc", a size of 3 returns 4 and copies nothing, while a size of 4 copies it and
  // returns 3.
  if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * 2);
  buffer[text.size()] = u'\0';
  return static_cast<DWORD>(text.size());
}

}  // namespace

// Forgets both set values and removals; the next lookup or set builds the defaults again.
void ResetEnvironmentState() {
  EnvironmentState& state = State();
  std::lock_guard lock(state.mutex);
  state.variables.clear();
  state.ready = false;
}

}  // namespace kx::sys

using namespace kx::sys;

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto value = Lookup(name);
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  // An empty value that fits returns 0, just as a failure does, so the cleared error is what tells
  // them apart.
  SetLastError(ERROR_SUCCESS);
  return CopyOut(*value, buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!name || !*name || std::u16string_view(name).find(u'=') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EnvironmentState& state = State();
  std::lock_guard lock(state.mutex);
  EnsureDefaults(state);
  // A null value stores a removal, while an empty string stays a variable with an empty value.
  Put(state, name, value ? std::optional<std::u16string>(value) : std::nullopt);
  return TRUE;
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (!source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string_view text(source);
  std::u16string out;
  size_t pos = 0;
  // With A set to 1 and B unknown, "%A%-%B%A%" becomes "1-%B1", because the percent sign after B
  // opens the second reference to A.
  while (pos < text.size()) {
    const size_t open = text.find(u'%', pos);
    if (open == std::u16string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    const size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {
      // A percent sign without a partner is plain text, and the tail from it onwards is copied
      // after the loop.
      pos = open;
      break;
    }
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    std::optional<std::u16string> value = name.empty() ? std::nullopt : Lookup(name);
    if (value) {
      // The inserted value is not scanned again, so percent signs inside it stay as text.
      out += *value;
      pos = close + 1;
    } else {
      // Unknown: keep "%NAME" and let the closing '%' start the next reference.
      out.append(text.substr(open, close - open));
      pos = close;
    }
  }
  out.append(text.substr(std::min(pos, text.size())));
  const DWORD needed = static_cast<DWORD>(out.size() + 1);
  if (destination && size >= needed) {
    std::memcpy(destination, out.data(), out.size() * 2);
    destination[out.size()] = u'\0';
  }
  // The count includes the terminator whether or not anything was copied, unlike a successful
  // GetEnvironmentVariableW.
  return needed;
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = Lookup(u"COMPUTERNAME").value_or(u"");
  // A name the program set itself has not been shortened yet, so the limit is applied here as well
  // as to the default.
  name = name.substr(0, MAX_COMPUTERNAME_LENGTH);
  if (!buffer || *size <= name.size()) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  *size = CopyOut(name, buffer, *size);
  return TRUE;
}

// On success the reported size counts the terminator, so a name of 3 units gives 4, where
// GetComputerNameW would give 3. The error for a short buffer differs between the two as well.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = Lookup(u"USERNAME").value_or(u"");
  if (!buffer || *size <= name.size()) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  CopyOut(name, buffer, *size);
  *size = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}
