// The version suffix of a server name and the versioned and legacy ProgID keys of one class,
// written and removed under HKEY_CLASSES_ROOT of a fresh platform root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/versioned_prog_ids.h"
#include "kx/codepage.h"
#include "registry_reading.h"

namespace {

using kxtest::ReadRegistryText;
using kxtest::RegistryKeyExists;

constexpr CLSID kClassId = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
constexpr char16_t kClassIdText[] = u"{11223344-5566-7788-99AA-BBCCDDEEFF00}";

TEST(VersionForServer, TheLastMatchingRowWinsWithoutRegardToCase) {
  const TLegacyProgIdRow table[] = {
      {u"ALPHA", u"OLDALPHA", u"3"}, {u"BETA", u"BETA", u"7"}, {u"alpha", u"ALPHA", nullptr},
      {u"Gamma", u"GAMMAMP", u"1"},  {u"GAMMA", u"GAMMA", u"2"},
  };
  struct Case {
    const char16_t* server;
    const char16_t* suffix;
  };
  const Case cases[] = {
      {u"ALPHA", u""},  // its last row has no suffix
      {u"beta", u"7"},
      {u"gamma", u"2"},
      {u"DELTA", u""},  // no row
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionForServer(c.server, table), c.suffix) << KxToUtf8(c.server);
}

TEST(VersionForServer, TheModulesOwnNameHasVersionNine) {
  EXPECT_EQ(VersionForServer(u"FERRANT", LegacyProgIdTable()), u"9");
  EXPECT_EQ(VersionForServer(u"ferrant", LegacyProgIdTable()), u"9");
}

TVersionedClass Thing(std::u16string progId = u"SRV.Thing") {
  TVersionedClass item;
  item.ServerName = u"SRV";
  item.ClassName = u"Thing";
  item.ProgId = std::move(progId);
  item.Description = u"A thing";
  item.VersionSuffix = u"4";
  item.ClassId = kClassId;
  return item;
}

// Rows of this server: a legacy prefix without a version, the server's own versioned row (no
// CurVer), and an older versioned row of the server's own prefix (gets a CurVer).
const TLegacyProgIdRow kRows[] = {
    {u"OTHER", u"OTHERMP", nullptr},
    {u"SRV", u"SRVMP", nullptr},
    {u"srv", u"SRV", u"3"},
    {u"SRV", u"SRV", u"4"},
};

struct Key {
  std::u16string path;
  std::u16string value;  // "<no key>" for a key that must not exist
};

std::vector<Key> ExpectedKeys() {
  const std::u16string id = kClassIdText;
  return {
      {u"SRV.Thing\\CurVer", u"SRV.Thing.4"},
      {u"CLSID\\" + id + u"\\VersionIndependentProgID", u"SRV.Thing"},
      {u"CLSID\\" + id + u"\\ProgID", u"SRV.Thing.4"},
      {u"CLSID\\" + id + u"\\Version", u"4"},
      {u"SRVMP.Thing", u"A thing"},
      {u"SRVMP.Thing\\Clsid", id},
      {u"SRVMP.Thing\\CurVer", u"SRV.Thing.4"},
      {u"SRV.Thing.3", u"A thing"},
      {u"SRV.Thing.3\\Clsid", id},
      {u"SRV.Thing.3\\CurVer", u"SRV.Thing.4"},
      {u"SRV.Thing.4", u"A thing"},
      {u"SRV.Thing.4\\Clsid", id},
      {u"SRV.Thing.4\\CurVer", u"<no key>"},
      {u"OTHERMP.Thing", u"<no key>"},
  };
}

TEST(VersionedProgIds, RegistrationWritesTheKeyTableAndUnregistrationRemovesIt) {
  for (int round = 0; round < 2; ++round) {  // a second registration leaves the same keys
    RegisterVersionedProgIDs(Thing(), kRows);
    for (const Key& key : ExpectedKeys())
      EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, key.path), key.value) << "round " << round;
  }
  UnregisterVersionedProgIDs(Thing(), kRows);
  for (const Key& key : ExpectedKeys())
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, key.path)) << KxToUtf8(key.path);
  // The ProgID key itself and the class key belong to the platform's registration.
  EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, u"SRV.Thing"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, std::u16string(u"CLSID\\") + kClassIdText));
}

TEST(VersionedProgIds, UnregistrationPassesOverAbsentKeys) {
  EXPECT_NO_THROW(UnregisterVersionedProgIDs(Thing(), kRows));
}

TEST(VersionedProgIds, AnEmptyProgIdWritesAndRemovesNothing) {
  RegisterVersionedProgIDs(Thing(u""), kRows);
  for (const Key& key : ExpectedKeys()) EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, key.path)) << KxToUtf8(key.path);
  // Keys written by someone else survive an unregistration with an empty ProgID.
  RegisterVersionedProgIDs(Thing(), kRows);
  UnregisterVersionedProgIDs(Thing(u""), kRows);
  for (const Key& key : ExpectedKeys()) EXPECT_EQ(ReadRegistryText(HKEY_CLASSES_ROOT, key.path), key.value);
}

}  // namespace
