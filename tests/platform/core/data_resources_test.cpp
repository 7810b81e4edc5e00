/*
 * Registers a small table of data resources for the test module and checks that the Win32 resource
 * calls find, size and load them. FindResourceW yields a handle, which goes to SizeofResource and
 * LoadResource, and LockResource then gives the bytes. The other tests cover the error code left
 * by a failed lookup and resources registered under a second, made-up module handle.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kx/lasterror.h"
#include "kx/resource.h"

namespace {

const BYTE kBlob[] = {1, 2, 3, 4, 5};
// sizeof counts the terminating zero too, so the locked bytes can be compared as a C string.
const char kText[] = "resource text";
const KxDataResource kTestData[] = {
    {RT_RCDATA, 210, kBlob, sizeof(kBlob)},
    {MAKEINTRESOURCEW(23), 7, kText, sizeof(kText)},
};
KX_MODULE_DATA_RESOURCES(kTestData);

TEST(DataResources, FindsLoadsAndSizesTheModulesOwnData) {
  for (HMODULE module : {KxThisModule(), static_cast<HMODULE>(nullptr)}) {  // null: the main program
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(210), RT_RCDATA);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(module, found), sizeof(kBlob));
    HGLOBAL loaded = LoadResource(module, found);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::memcmp(LockResource(loaded), kBlob, sizeof(kBlob)), 0);
  }
  HRSRC text = FindResourceW(KxThisModule(), MAKEINTRESOURCEW(7), MAKEINTRESOURCEW(23));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(static_cast<const char*>(LockResource(LoadResource(KxThisModule(), text))), kText);
}

TEST(DataResources, MissingResourcesSayWhatIsMissing) {
  // The address of a local gives a non-null module handle under which nothing is registered.
  int otherModuleMarker = 0;
  const HMODULE other = reinterpret_cast<HMODULE>(&otherModuleMarker);
  // Id 210 under type 3 reports the type as missing although 210 exists under RT_RCDATA; the name
  // error needs a type that has entries.
  const struct {
    HMODULE module;
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  } cases[] = {
      {KxThisModule(), MAKEINTRESOURCEW(211), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {KxThisModule(), MAKEINTRESOURCEW(210), MAKEINTRESOURCEW(3), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {KxThisModule(), u"ICON", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {KxThisModule(), MAKEINTRESOURCEW(210), u"RCDATA", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {KxThisModule(), nullptr, RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {other, MAKEINTRESOURCEW(210), RT_RCDATA, ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared so that a code left by the previous case can't satisfy the check.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(LoadResource(KxThisModule(), nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SizeofResource(KxThisModule(), nullptr), 0u);
}

TEST(DataResources, ResourcesArePerModuleAndGoWithTheirRegistration) {
  int otherModuleMarker = 0;
  const HMODULE other = reinterpret_cast<HMODULE>(&otherModuleMarker);
  const BYTE replacement[] = {9};
  const KxDataResource extra[] = {{RT_RCDATA, 210, replacement, sizeof(replacement)}};
  // Same type and id as the module's own blob, so the sizes 1 and 5 show which module answered.
  KxRegisterDataResources(other, extra, 1);
  HRSRC theirs = FindResourceW(other, MAKEINTRESOURCEW(210), RT_RCDATA);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(SizeofResource(other, theirs), 1u);
  EXPECT_EQ(SizeofResource(KxThisModule(), FindResourceW(KxThisModule(), MAKEINTRESOURCEW(210), RT_RCDATA)), sizeof(kBlob));
  KxUnregisterDataResources(other);
  EXPECT_EQ(FindResourceW(other, MAKEINTRESOURCEW(210), RT_RCDATA), nullptr);
  // A handle found before the module went still answers what it found.
  EXPECT_EQ(SizeofResource(other, theirs), 1u);
}

}  // namespace
