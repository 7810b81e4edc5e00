/*
 * Checks the registry calls against the hive files in the registry folder under the platform root.
 * Tests usually make keys through the fixture, change them through the calls and read them back
 * through the same or another handle. Some go around the calls and look at the files themselves:
 * their names, modes and first line, or a damaged hive. Others make the in-memory state stale, by
 * setting the platform root again or by writing from a forked process, to show that the files are
 * what counts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kx/codepage.h"
#include "kx/hresult.h"
#include "kx/registry.h"
#include "kx/root.h"
#include "registry_helpers.h"

namespace {

using namespace kx::test;

// Keeps the handles made by Key so that they are closed even when an ASSERT leaves a test early.
class Registry : public testing::Test {
 protected:
  void TearDown() override {
    // Results are not checked, so a key that a test has already closed does not fail it here.
    for (HKEY key : keys_) RegCloseKey(key);
  }
  // Opens the key when it exists and creates it otherwise, so tests also use it to get a second
  // handle to a key. A failure is recorded but does not stop the test, and null is then returned.
  HKEY Key(HKEY parent, LPCWSTR path) {
    HKEY key = Create(parent, path);
    EXPECT_NE(key, nullptr) << KxToUtf8(path);
    keys_.push_back(key);
    return key;
  }
  static std::string Folder() { return KxPlatformRoot() + "/registry"; }
  std::vector<HKEY> keys_;
};

TEST_F(Registry, CreateReportsDispositionAndMatchesNamesWithoutCase) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\KxTest\\Deep", &disposition);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // A different case and a trailing backslash must both lead to the key made above.
  key = Create(HKEY_CURRENT_USER, u"SOFTWARE\\kxtest\\deep\\", &disposition);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  HKEY parent = Key(HKEY_CURRENT_USER, u"software\\KXTEST");
  char16_t name[64];
  // Going in, the count is the buffer's capacity in characters; coming out, it is the name's
  // length without the terminator, 4 for "Deep".
  DWORD chars = 64;
  ASSERT_EQ(RegEnumKeyExW(parent, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Deep") << "keys keep the case they were created with";
  EXPECT_EQ(chars, 4u);
}

TEST_F(Registry, ValuesOfEveryTypeRoundTrip) {
  HKEY key = Key(HKEY_CURRENT_USER, u"Software\\KxTest");
  const DWORD number = 0x12345678;
  const BYTE binary[] = {0, 1, 2, 0xFE, 0xFF};
  // The length is given because the text holds nulls: two words of 3, a null after each and a
  // closing null make 9. Bytes is later told not to add another terminator.
  const std::u16string multi(u"one\0two\0\0", 9);
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"Text", REG_SZ, Bytes(u"hello")},
      {u"", REG_SZ, Bytes(u"default value")},
      {u"Expand", REG_EXPAND_SZ, Bytes(u"%windir%\\x")},
      {u"Number", REG_DWORD, std::vector<BYTE>((const BYTE*)&number, (const BYTE*)&number + 4)},
      {u"Binary", REG_BINARY, std::vector<BYTE>(binary, binary + sizeof binary)},
      {u"Empty", REG_BINARY, {}},
      {u"Multi", REG_MULTI_SZ, Bytes(multi, false)},
  };
  // All values are stored before the first is read, so a write that disturbed an earlier value
  // would show.
  for (const auto& c : cases)
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), DWORD(c.data.size())), ERROR_SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.name));
    DWORD type = 0, size = 0;
    // A null data pointer asks for type and size only.
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    // The buffer is 8 bytes too large on purpose, so the call has to report the true size: for
    // "hello", 12 bytes in a buffer of 20. The extra room also gives the empty value a real
    // buffer, since a null one would only ask for the size.
    std::vector<BYTE> read(size + 8, 0xAA);
    DWORD capacity = DWORD(read.size());
    ASSERT_EQ(RegQueryValueExW(key, c.name, nullptr, &type, read.data(), &capacity), ERROR_SUCCESS);
    read.resize(capacity);
    EXPECT_EQ(read, c.data);
  }
  EXPECT_EQ(GetString(key, nullptr), u"default value") << "a null name is the default value";
  EXPECT_EQ(GetString(key, u"TEXT"), u"hello");
}

TEST_F(Registry, SmallBufferGivesMoreDataWithNeededSize) {
  HKEY key = Key(HKEY_CURRENT_USER, u"Software\\KxTest");
  ASSERT_EQ(SetString(key, u"Text", u"hello"), ERROR_SUCCESS);
  BYTE buffer[4];
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
  // The size needed counts bytes and includes the terminator: 6 characters of 2 bytes each.
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, buffer, &size), ERROR_FILE_NOT_FOUND);
  // A buffer without a size cannot be filled, as the call would not know its capacity.
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, EnumerationListsKeysByNameAndValuesInCreationOrder) {
  HKEY key = Key(HKEY_LOCAL_MACHINE, u"Software\\KxEnum");
  // Both lists are created out of alphabetical order, so sorted keys and values in creation order
  // can be told apart.
  for (const char16_t* child : {u"beta", u"Alpha", u"gamma"}) RegCloseKey(Create(key, child));
  for (const char16_t* value : {u"z", u"a", u"m"}) SetString(key, value, u"v");
  std::vector<std::u16string> keys, values;
  char16_t name[64];
  // The loop has no bound of its own: ERROR_NO_MORE_ITEMS ends it, and any other error ends the
  // test.
  for (DWORD i = 0;; ++i) {
    // The capacity is set anew on each pass because the call overwrites it with the name's length.
    // Left alone it would be 4 after "beta", too small for "gamma" and its terminator.
    DWORD chars = 64;
    LONG error = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(error, ERROR_SUCCESS);
    keys.push_back(name);
  }
  for (DWORD i = 0;; ++i) {
    DWORD chars = 64, type = 0;
    LONG error = RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(error, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    values.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"z", u"a", u"m"}));

  // "Alpha" needs 6 characters with its terminator.
  DWORD chars = 3;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  DWORD sub_keys = 0, longest = 0, value_count = 0, longest_value = 0, largest = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_keys, &longest, nullptr, &value_count,
                             &longest_value, &largest, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(sub_keys, 3u);
  // The longest names are counted in characters without a terminator, but the largest value in
  // bytes with it: "v" and its null take 4.
  EXPECT_EQ(longest, 5u);
  EXPECT_EQ(value_count, 3u);
  EXPECT_EQ(longest_value, 1u);
  EXPECT_EQ(largest, 4u);
}

TEST_F(Registry, DeletionFollowsTheDesignedRules) {
  HKEY key = Key(HKEY_CURRENT_USER, u"Software\\KxDelete");
  // Creating a nested path makes each missing level, so Parent exists afterwards too.
  RegCloseKey(Create(key, u"Parent\\Child"));
  SetString(key, u"Value", u"v");

  EXPECT_EQ(RegDeleteValueW(key, u"value"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"value"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(key, u"Parent"), ERROR_ACCESS_DENIED) << "a key with subkeys is not deleted";
  EXPECT_TRUE(Exists(key, u"Parent\\Child"));
  // The child has to go first; only then can the plain delete remove Parent.
  EXPECT_EQ(RegDeleteKeyW(key, u"Parent\\Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"Parent"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key, u"Parent"), ERROR_FILE_NOT_FOUND);

  RegCloseKey(Create(key, u"Tree\\A\\B"));
  // This handle is opened before the tree is deleted and stays open, so that the write below goes
  // through a handle whose key is gone.
  HKEY tree = Key(key, u"Tree");
  EXPECT_EQ(RegDeleteTreeW(key, u"Tree"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(key, u"Tree"));
  EXPECT_EQ(SetString(tree, u"x", u"y"), ERROR_KEY_DELETED) << "a handle to a deleted key";

  RegCloseKey(Create(key, u"Inner\\Sub"));
  SetString(key, u"Kept?", u"no");
  EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);
  // The counts start at 9 so that the zeros checked below must come from the call.
  DWORD sub_keys = 9, values = 9;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(sub_keys, 0u);
  EXPECT_EQ(values, 0u);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\KxDelete")) << "a null subkey empties the key only";
}

TEST_F(Registry, BadArgumentsGiveWin32Errors) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  // One character more than the 255 that a key name may have.
  const std::u16string long_name(256, u'k');
  EXPECT_EQ(Create(HKEY_CURRENT_USER, long_name.c_str()), nullptr);
  // A handle value that was not obtained from any call.
  HKEY bogus = reinterpret_cast<HKEY>(uintptr_t(0x4321));
  EXPECT_EQ(SetString(bogus, u"x", u"y"), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  HKEY opened = Create(HKEY_CURRENT_USER, u"Software\\KxClose");
  EXPECT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(opened), ERROR_INVALID_HANDLE);
  // Closing a predefined key succeeds, unlike closing an unknown handle.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(Registry, ReadOnlyHandlesCannotWrite) {
  // RegOpenKeyExW does not create keys, so the key is made first and then opened again with read
  // access only.
  RegCloseKey(Create(HKEY_CURRENT_USER, u"Software\\KxAccess"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\KxAccess", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The handle was not opened through Key, so it is added by hand for TearDown to close.
  keys_.push_back(key);
  EXPECT_EQ(SetString(key, u"x", u"y"), ERROR_ACCESS_DENIED);
  // The value does not exist, yet the answer is access denied and not file not found: the handle's
  // rights are checked before the name is looked up.
  EXPECT_EQ(RegDeleteValueW(key, u"x"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  // The access asked for the new key does not help; the parent handle's rights decide.
  EXPECT_EQ(RegCreateKeyExW(key, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_ACCESS_DENIED);
  // Error 2 is ERROR_FILE_NOT_FOUND: reading is allowed, and the refused write above stored
  // nothing.
  EXPECT_EQ(GetString(key, u"x"), u"<error 2>");
}

TEST_F(Registry, ClassesRootMergesUserOverMachine) {
  // The same key is made in both hives. Value A is in both, B only in the machine's, and each side
  // has one subkey that the other lacks.
  HKEY machine = Key(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KxShared");
  HKEY user = Key(HKEY_CURRENT_USER, u"Software\\Classes\\KxShared");
  SetString(machine, u"A", u"machine A");
  SetString(machine, u"B", u"machine B");
  SetString(user, u"A", u"user A");
  RegCloseKey(Create(machine, u"MachineOnly"));
  RegCloseKey(Create(user, u"UserOnly"));
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KxMachineKey"));

  HKEY merged = Key(HKEY_CLASSES_ROOT, u"kxshared");
  EXPECT_EQ(GetString(merged, u"A"), u"user A");
  EXPECT_EQ(GetString(merged, u"B"), u"machine B");
  DWORD sub_keys = 0, values = 0;
  RegQueryInfoKeyW(merged, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  // MachineOnly and UserOnly make two subkeys; A, counted once, and B make two values.
  EXPECT_EQ(sub_keys, 2u);
  EXPECT_EQ(values, 2u) << "a name in both hives is listed once";
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, u"KxShared\\MachineOnly"));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, u"KxShared\\UserOnly"));

  // Values go to the user's key when it exists, else to the machine's; new keys to the machine.
  EXPECT_EQ(SetString(merged, u"C", u"written"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(user, u"C"), u"written");
  EXPECT_EQ(GetString(machine, u"C"), u"<error 2>");
  // This key exists only in the machine's hive, so the write through the merged view has to land
  // there.
  HKEY machine_only = Key(HKEY_CLASSES_ROOT, u"KxMachineKey");
  EXPECT_EQ(SetString(machine_only, u"D", u"to machine"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(Key(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KxMachineKey"), u"D"), u"to machine");
  RegCloseKey(Key(HKEY_CLASSES_ROOT, u"KxNew\\Sub"));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KxNew\\Sub"));
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Classes\\KxNew"));

  // Deleting removes the user's entry first; the machine's then shows through.
  EXPECT_EQ(RegDeleteValueW(merged, u"A"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(merged, u"A"), u"machine A");
}

TEST_F(Registry, OverriddenClassesRootServesPerUserRegistration) {
  // A marker that only the merged view can show: it must vanish while the override is in place and
  // come back afterwards.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KxMachineOnly"));
  HKEY user_classes = Create(HKEY_CURRENT_USER, u"Software\\Classes");
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, user_classes), ERROR_SUCCESS);
  RegCloseKey(user_classes);  // the override keeps its own copy

  HKEY clsid = Key(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32");
  ASSERT_NE(clsid, nullptr);
  EXPECT_EQ(SetString(clsid, nullptr, u"Z:\\lib\\libx.so"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, u"KxMachineOnly")) << "the override replaces the merged view";
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}"));
  // With the override in place, new keys go to the user's classes, whereas the merged view would
  // have made them in the machine's hive.
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID"));

  // A null key removes the override. The registration stays visible because the merged view
  // includes the user's classes, where it was stored.
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, u"KxMachineOnly"));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-000000000001}"));
  // A handle that is not a predefined key cannot be overridden.
  EXPECT_EQ(RegOverridePredefKey(reinterpret_cast<HKEY>(uintptr_t(0x4321)), nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, EverythingSurvivesAReloadFromDisk) {
  // The name holds what is hard to keep in a text file: a quote, a backslash, a line break, a
  // surrogate pair, half of one, and an accented letter.
  const std::u16string odd_name(u"q\"uo\\te\nline \xD83D\xDE00 lone\xD800 \u00E9");
  HKEY key = Key(HKEY_LOCAL_MACHINE, u"Software\\KxPersist\\CaseKept");
  // Data that does not fit its declared type must come back unchanged: here a string without its
  // null, below three bytes stored as a REG_DWORD.
  const std::vector<BYTE> unterminated = Bytes(u"abc", false);
  const std::vector<BYTE> odd_bytes = {1, 2, 3};
  // The list has an empty string in the middle, so a reader that stopped at the first two nulls in
  // a row would lose the "b". Six characters take 12 bytes.
  const std::vector<BYTE> multi_with_empty = Bytes(std::u16string(u"a\0\0b\0\0", 6), false);
  ASSERT_EQ(SetString(key, odd_name.c_str(), odd_name), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Unterminated", 0, REG_SZ, unterminated.data(), 6), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Odd", 0, REG_DWORD, odd_bytes.data(), 3), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"MultiEmpty", 0, REG_MULTI_SZ, multi_with_empty.data(), 12), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Custom", 0, 0x1234, odd_bytes.data(), 3), ERROR_SUCCESS);
  // In a key path the backslash separates levels, so this makes two nested keys, with the quote in
  // the first name and the line break in the second.
  RegCloseKey(Create(key, odd_name.c_str()));

  KxSetPlatformRoot(KxPlatformRoot());  // drops everything cached

  HKEY again = Key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KXPERSIST");
  char16_t name[64];
  DWORD chars = 64;
  ASSERT_EQ(RegEnumKeyExW(again, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The key is looked up in other spellings, but the spelling it was created with must have come
  // back from the file.
  EXPECT_EQ(std::u16string(name), u"CaseKept");
  HKEY reread = Key(again, u"casekept");
  EXPECT_EQ(GetString(reread, odd_name.c_str()), odd_name);
  EXPECT_TRUE(Exists(reread, odd_name.c_str()));
  const std::pair<const char16_t*, std::pair<DWORD, std::vector<BYTE>>> expected[] = {
      {u"Unterminated", {REG_SZ, unterminated}},
      {u"Odd", {REG_DWORD, odd_bytes}},
      {u"MultiEmpty", {REG_MULTI_SZ, multi_with_empty}},
      {u"Custom", {0x1234, odd_bytes}},
  };
  for (const auto& [value_name, type_and_data] : expected) {
    SCOPED_TRACE(KxToUtf8(value_name));
    BYTE buffer[64];
    DWORD size = sizeof buffer, type = 0;
    ASSERT_EQ(RegQueryValueExW(reread, value_name, nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, type_and_data.first);
    // Raw bytes are compared, so an added terminator or padding would fail here.
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + size), type_and_data.second);
  }
}

TEST_F(Registry, HivesAreReplacedWholeWithNoTemporaryLeft) {
  HKEY key = Key(HKEY_CURRENT_USER, u"Software\\KxAtomic");
  // Twenty writes, from "va" to "vt", give a temporary file many chances to be left behind in the
  // folder.
  for (int i = 0; i < 20; ++i) SetString(key, (u"v" + std::u16string(1, char16_t(u'a' + i))).c_str(), u"x");
  // Makes sure that the machine's hive is on disk as well, since the listing below expects both.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\KxAtomic"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder()))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified. In byte order the dot of ".lock" comes before the capital H.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".lock", "HKCU.reg", "HKLM.reg"}));
  std::ifstream file(Folder() + "/HKCU.reg");
  std::string first_line;
  std::getline(file, first_line);
  EXPECT_EQ(first_line, "kxregistry 1");
}

// The hives (the user's holds scrambled passwords) and every folder of the platform root are the
// owner's alone, whatever the process's file-creation mask lets through.
TEST_F(Registry, HivesAndTheRootsFoldersAreTheOwnersAlone) {
  const mode_t mask = umask(0);  // nothing taken away: the modes asked for are the modes given
  HKEY key = Key(HKEY_CURRENT_USER, u"Software\\KxPrivate");
  ASSERT_EQ(SetString(key, u"ProxyPassword", u"scrambled"), ERROR_SUCCESS);
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, u"Software\\KxPrivate"));
  // The mask belongs to the whole process, so it is put back before the checks, which may end the
  // test early.
  umask(mask);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    SCOPED_TRACE(entry.path().string());
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    // Only the permission bits are compared; st_mode also carries the file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ++files;
  }
  EXPECT_EQ(files, 3u);  // the two hives and the writers' lock
  std::vector<std::string> folders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KxPlatformRoot())) {
    if (!entry.is_directory()) continue;
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    // Offending folders are collected instead of failing at the first, so one run names them all.
    if ((info.st_mode & 0777) != 0700) folders.push_back(entry.path().string());
  }
  EXPECT_EQ(folders, std::vector<std::string>{}) << "folders open to others";
}

TEST_F(Registry, ChangesByAnotherProcessAreSeen) {
  HKEY key = Key(HKEY_CURRENT_USER, u"Software\\KxShared");
  ASSERT_EQ(SetString(key, u"Who", u"parent"), ERROR_SUCCESS);
  // Reading before the fork gives the parent a value that the child's write then makes out of
  // date.
  EXPECT_EQ(GetString(key, u"Who"), u"parent");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HKEY own = Create(HKEY_CURRENT_USER, u"Software\\KxShared");
    // _exit leaves without running the parent's exit handlers or the remaining tests in the child.
    // The status is 0 only when both the open and the write worked.
    _exit(own && SetString(own, u"Who", u"child") == ERROR_SUCCESS ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(GetString(key, u"Who"), u"child");
}

TEST_F(Registry, CorruptHiveIsReportedAndNotOverwritten) {
  {
    // The inner scope closes the stream, so the damaged text is on disk before the registry reads
    // it.
    std::ofstream file(Folder() + "/HKCU.reg");
    // The header is right, but the key name lacks its closing quote.
    file << "kxregistry 1\nkey 0 \"Software\nvalue broken\n";
  }
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_REGISTRY_CORRUPT);
  // Creating a key must fail as well, because saving it would replace the damaged file and lose
  // what it still holds.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_REGISTRY_CORRUPT);
  std::ifstream file(Folder() + "/HKCU.reg");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "kxregistry 1\nkey 0 \"Software\nvalue broken\n");
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software")) << "the other hive is unaffected";
}

TEST_F(Registry, GetValueChecksTypesTerminatesAndExpands) {
  HKEY key = Key(HKEY_CURRENT_USER, u"Software\\KxGet");
  const DWORD number = 7;
  RegSetValueExW(key, u"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  SetString(key, u"Path", u"%SystemRoot%\\System32", REG_EXPAND_SZ);
  const auto raw = Bytes(u"raw", false);
  RegSetValueExW(key, u"Raw", 0, REG_SZ, raw.data(), DWORD(raw.size()));

  DWORD value = 0, size = sizeof value, type = 0;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Software\\KxGet", u"Number", RRF_RT_REG_DWORD, &type, &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  char16_t text[64];
  size = sizeof text;
  // The stored type is REG_DWORD, which the flag for strings does not admit.
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Number", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_UNSUPPORTED_TYPE);
  // The size is both input and output, so it is set back to the full capacity before each call.
  size = sizeof text;
  // An expandable string passes as REG_SZ because it is expanded first, and REG_SZ is also the
  // type reported.
  ASSERT_EQ(RegGetValueW(key, nullptr, u"Path", RRF_RT_REG_SZ, &type, text, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(text), u"C:\\Windows\\System32");
  size = sizeof text;
  // With RRF_NOEXPAND the stored text comes back with its variable still in place.
  ASSERT_EQ(RegGetValueW(key, nullptr, u"Path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, text, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"%SystemRoot%\\System32");
  size = sizeof text;
  ASSERT_EQ(RegGetValueW(key, nullptr, u"Raw", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_SUCCESS);
  // "raw" was stored as 6 bytes, and the added null makes 8.
  EXPECT_EQ(size, 8u) << "the missing terminator is added";
  EXPECT_EQ(std::u16string(text), u"raw");
  size = 2;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Raw", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_MORE_DATA);
  // The size reported for a short buffer already counts the null that will be added, so a retry
  // with that size is enough.
  EXPECT_EQ(size, 8u);
}

}  // namespace
