/*
 * Checks that the clipboard format table holds ids the system knows under the table's own names,
 * and which start step fills which entries. The tests share that table as state, so each fills it
 * through the module start or one registration step and forgets it again. Forgetting before a step
 * matters, because ids left by an earlier step would hide what the next one registers. The last
 * test loads two modules that run their own start and compares the ids they answer.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "entity/clipboard_formats.h"
#include "kx/clipboard_format.h"
#include "kx/files.h"
#include "kx/module.h"
#include "module/shared_module.h"
#include "support/build_file.h"

namespace {

constexpr KxClipboardFormat kServices[] = {KxClipboardFormat::Service, KxClipboardFormat::ServiceFolder};

// An id that names no registered format gives a length of 0 and so an empty string, which fails
// the comparison with the table's name.
std::u16string RegisteredName(UINT id) {
  char16_t buffer[64] = {};
  const int n = GetClipboardFormatNameW(id, buffer, 64);
  return std::u16string(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

bool IsService(KxClipboardFormat format) {
  return format == KxClipboardFormat::Service || format == KxClipboardFormat::ServiceFolder;
}

TEST(ClipboardFormats, EveryNameHasAnIdAfterTheModuleStart) {
  SharedModuleStart();
  std::set<UINT> ids;
  for (int i = 0; i < kClipboardFormatCount; ++i) {
    const auto format = static_cast<KxClipboardFormat>(i);
    const UINT id = ClipboardFormatId(format);
    EXPECT_GE(id, KX_FIRST_REGISTERED_CLIPBOARD_FORMAT) << i;
    EXPECT_EQ(RegisteredName(id), ClipboardFormatName(format)) << i;
    // A set drops duplicates, so its size reaches the format count only when no two formats share
    // an id.
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kClipboardFormatCount));
  EXPECT_EQ(std::u16string(ClipboardFormatName(KxClipboardFormat::Test)), u"CF_KxTEST");
  EXPECT_EQ(std::u16string(ClipboardFormatName(KxClipboardFormat::Html)), u"HTML Format");
  EXPECT_EQ(std::u16string(ClipboardFormatName(KxClipboardFormat::Change)), u"CF_Change");
  SharedModuleEnd();
  EXPECT_EQ(ClipboardFormatId(KxClipboardFormat::Test), 0u);
}

TEST(ClipboardFormats, TheServiceFormatsComeOnlyFromTheEntityStep) {
  ForgetClipboardFormats();
  RegisterClipboardUnitFormats();
  for (int i = 0; i < kClipboardFormatCount; ++i) {
    const auto format = static_cast<KxClipboardFormat>(i);
    // Both directions are checked: each other format has an id by now, and the two service formats
    // still answer 0.
    EXPECT_EQ(ClipboardFormatId(format) != 0, !IsService(format)) << i;
  }

  ForgetClipboardFormats();
  RegisterEntityUtilityFormats();
  for (int i = 0; i < kClipboardFormatCount; ++i) {
    const auto format = static_cast<KxClipboardFormat>(i);
    // The first condition leans on the order of the enum: the entity step covers the formats
    // numbered up to Html, then the service formats and Filter.
    const bool expected = i <= static_cast<int>(KxClipboardFormat::Html) || IsService(format) ||
                          format == KxClipboardFormat::Filter;
    EXPECT_EQ(ClipboardFormatId(format) != 0, expected) << i;
  }
  for (KxClipboardFormat service : kServices) EXPECT_EQ(RegisteredName(ClipboardFormatId(service)), ClipboardFormatName(service));
  ForgetClipboardFormats();
}

TEST(ClipboardFormats, TwoModulesGetOneIdForAName) {
  using Function = UINT (*)();
  UINT ids[2] = {};
  const std::u16string paths[2] = {KxWindowsPath(KX_FORMATS_MODULE_A), KxWindowsPath(KX_FORMATS_MODULE_B)};
  for (int i = 0; i < 2; ++i) {
    HMODULE module = LoadLibraryW(paths[i].c_str());
    ASSERT_NE(module, nullptr) << i;
    auto testFormat = reinterpret_cast<Function>(GetProcAddress(module, "KxTestModuleTestFormat"));
    ASSERT_NE(testFormat, nullptr) << i;
    ids[i] = testFormat();
  }
  EXPECT_GE(ids[0], KX_FIRST_REGISTERED_CLIPBOARD_FORMAT);
  EXPECT_EQ(ids[1], ids[0]);
  // Registered format names ignore case, so the lower-case spelling of CF_KxTEST must lead to the
  // id the modules got.
  EXPECT_EQ(RegisterClipboardFormatW(u"cf_kxtest"), ids[0]);
}

}  // namespace
