/*
 * Loads the repository's copy of the rules file through the late-bound storage object, then writes
 * and saves it back only when the filter entry reads empty, so a value already there is kept.
 */
#include "session/download_rules.h"

#include <string>

#include "files/file_methods.h"
#include "frame/late_bound.h"
#include "kx/profile.h"

namespace {

constexpr const char16_t* kRulesFile = u"Settings\\dlrules.ini";

}  // namespace

void EnsureDownloadRules(IDispatch* connection) noexcept {
  try {
    CComPtr<IDispatch> factory = LateObjectOf(LateGet(connection, u"TestFactory"));
    CComPtr<IDispatch> storage = LateObjectOf(LateGet(factory, u"RepositoryStorage"));
    // A ServerPath that is already set stays as it is. It is filled in before Load, which works on
    // the same storage object.
    if (LateText(LateGet(storage, u"ServerPath")).empty()) {
      LatePut(storage, u"ServerPath", LateGet(connection, u"TestRepository"));
    }
    const std::u16string local =
        LateText(LateMethod(storage, u"Load", {LateArg(kRulesFile), LateTruthArg(true)}));
    const std::u16string folder = AddBackslash(local) + u"Settings";
    ForceDirectories(folder);
    const std::u16string file = folder + u"\\dlrules.ini";
    char16_t value[2048] = {};
    GetPrivateProfileStringW(u"Drumlin", u"TestFSFilter", u"", value, 2048, file.c_str());
    // One character is enough to count as a value, and then nothing is written or saved.
    if (value[0] != 0) return;
    WritePrivateProfileStringW(u"Drumlin", u"TestFSFilter", kDefaultTestFsFilter, file.c_str());
    LateMethod(storage, u"Save", {LateArg(kRulesFile), LateTruthArg(true)});
  } catch (...) {
  }
}
