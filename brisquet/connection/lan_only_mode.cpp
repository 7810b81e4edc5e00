// The LAN-only decision: whether the testing tool reaches project files directly.
#include <string>

#include "connection/connection_object.h"
#include "frame/gates.h"
#include "frame/late_bound.h"
#include "frame/module_state.h"
#include "kx/module.h"
#include "kx/text.h"
#include "settings/kx_registry.h"
#include "settings/settings.h"

namespace {

// Ties a host program, named without ".exe", to the three places where its direct-access switch
// may stand: a registry key, an ini name and a connection parameter.
struct TestingTool {
  const char16_t* file;
  const char16_t* key;
  const char16_t* iniKey;
  const char16_t* parameter;
};

// The surgewell rows share one key and the same switch names, so a setting made for one of these
// programs holds for the others.
const TestingTool kTools[] = {
    {u"drumlin", u"Software\\Brindle\\Corvana\\TestingTools\\Drumlin", u"DZ_DirectFileAccess", u"DZ DirectFileAccess"},
    {u"surgewell", u"Software\\Brindle\\Corvana\\TestingTools\\Surgewell", u"Sw_DirectFileAccess", u"Sw DirectFileAccess"},
    {u"surgewell_script", u"Software\\Brindle\\Corvana\\TestingTools\\Surgewell", u"Sw_DirectFileAccess",
     u"Sw DirectFileAccess"},
    {u"surgewell_analysis", u"Software\\Brindle\\Corvana\\TestingTools\\Surgewell", u"Sw_DirectFileAccess",
     u"Sw DirectFileAccess"},
};

std::u16string WithoutExe(std::u16string_view file) {
  std::u16string name(file);
  // Cuts a trailing ".exe" in any letter case, so "Drumlin.EXE" becomes "Drumlin" and ToolOf still
  // matches it to "drumlin". The length test comes first because size() - 4 would wrap around for
  // a shorter name and make substr raise.
  if (name.size() >= 4 && _wcsicmp(name.substr(name.size() - 4).c_str(), u".exe") == 0) name.resize(name.size() - 4);
  return name;
}

const TestingTool* ToolOf(std::u16string_view hostFile) {
  const std::u16string host = WithoutExe(hostFile);
  for (const TestingTool& tool : kTools) {
    if (_wcsicmp(WithoutExe(tool.file).c_str(), host.c_str()) == 0) return &tool;
  }
  return nullptr;
}

// Just "y" or "Y" gives 1; "yes", "1" and an empty text give 0.
int32_t YesOrNo(const std::u16string& value) { return _wcsicmp(value.c_str(), u"y") == 0 ? 1 : 0; }

// Asks the sources by rank and takes the first non-empty answer: connection parameter, ini
// setting, registry. Two cases are settled before any setting is read: an unknown host gives 0,
// and a server name without "://" gives 1.
int32_t Decide(std::u16string_view hostFile) {
  FlatApiState& state = FlatApi();
  const TestingTool* tool = ToolOf(hostFile);
  if (!tool) return 0;
  if (state.serverName.find(u"://") == std::u16string::npos) return 1;
  // Version 720 itself does not ask the connection and goes straight to the ini setting.
  if (IDispatch* connection = CurrentConnection(); connection && state.version > 720) {
    std::u16string value;
    try {
      value = LateText(LateGet(connection, u"KxParams", {LateArg(tool->parameter)}));
    } catch (...) {
      value.clear();
    }
    // An empty value, also after a failed call, is no answer and lets the ini setting decide.
    if (!value.empty()) return YesOrNo(value);
  }
  std::u16string ini;
  if (ReadIniSetting(u"Kx-General", tool->iniKey, ini) && !ini.empty()) return YesOrNo(ini);
  TKxRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKey(tool->key, true)) return 0;
  std::u16string value;
  try {
    value = registry.ReadString(u"DirectFileAccess");
  } catch (...) {
    value.clear();
  }
  int32_t mode = YesOrNo(value);
  // An empty or unreadable value counts as no and is stored as "N", so a later decision finds a
  // value there. A failed write is ignored because the answer is 0 either way.
  if (value.empty()) {
    mode = 0;
    try {
      registry.WriteString(u"DirectFileAccess", u"N");
    } catch (...) {
    }
  }
  registry.CloseKey();
  return mode;
}

std::u16string HostFile() {
  char16_t path[1024] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 1024);
  // A length of 1024 means the path was cut off, and 0 means the call failed; both give an empty
  // name, which matches no tool and so leads to mode 0.
  const std::u16string file(path, length < 1024 ? length : 0);
  const size_t slash = file.find_last_of(u"\\/");
  return slash == std::u16string::npos ? file : file.substr(slash + 1);
}

}  // namespace

int32_t DecideLanOnlyMode(std::u16string_view hostFile) {
  FlatApiState& state = FlatApi();
  // A negative mode means not decided yet. The first decision is kept, so a different `hostFile`
  // or server name later changes nothing while the mode is 0 or 1.
  if (state.lanOnlyMode >= 0) return state.lanOnlyMode;
  state.lanOnlyMode = Decide(hostFile);
  return state.lanOnlyMode;
}

int32_t DecideLanOnlyMode() {
  // Tested here as well so that a decided mode costs no look-up of the executable's path.
  if (FlatApi().lanOnlyMode >= 0) return FlatApi().lanOnlyMode;
  return DecideLanOnlyMode(HostFile());
}
