/*
 * Tests TKxRegistry on keys below Software\Kx: access rights, missing names, wrong value types and
 * how paths are resolved. A key is opened before its values are used, and OpenKey's second
 * argument tells whether a missing key may be created.
 */
#include "settings/kx_registry.h"

#include <gtest/gtest.h>

#include "text/exceptions.h"

namespace {

TEST(KxRegistryTest, OpensWithReadAccessUnlessGiven) {
  {
    // The block ends the writer's life before the reader opens the same key.
    TKxRegistry writer(KEY_ALL_ACCESS);
    EXPECT_EQ(writer.Access(), REGSAM(0xF003F));
    ASSERT_TRUE(writer.OpenKey(u"Software\\Kx\\Registry", true));
    writer.WriteString(u"Text", u"value");
    writer.WriteInteger(u"Number", -7);
  }
  TKxRegistry reader;
  EXPECT_EQ(reader.Access(), REGSAM(KEY_READ));
  EXPECT_FALSE(reader.OpenKey(u"Software\\Kx\\Missing", false));
  ASSERT_TRUE(reader.OpenKey(u"Software\\Kx\\Registry", false));
  EXPECT_TRUE(reader.ValueExists(u"text"));
  EXPECT_FALSE(reader.ValueExists(u"Other"));
  EXPECT_EQ(reader.ReadString(u"Text"), u"value");
  EXPECT_EQ(reader.ReadString(u"Other"), u"");
  EXPECT_EQ(reader.ReadInteger(u"Number"), -7);
  // A missing number raises, whereas a missing string reads as empty; a value of the wrong type
  // raises in both.
  EXPECT_THROW(reader.ReadInteger(u"Other"), Exception);
  EXPECT_THROW(reader.ReadInteger(u"Text"), Exception);
  EXPECT_THROW(reader.ReadString(u"Number"), Exception);
  // A key opened for reading refuses writes.
  EXPECT_THROW(reader.WriteString(u"Text", u"changed"), Exception);
  EXPECT_EQ(reader.ReadString(u"Text"), u"value");
}

TEST(KxRegistryTest, PathsAreTakenFromTheOpenKeyOrTheRoot) {
  TKxRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(u"Software\\Kx", true));
  // Without a leading backslash the path continues from the open key, giving Software\Kx\Inner.
  // The backslash in the next OpenKey starts from the root again.
  ASSERT_TRUE(registry.OpenKey(u"Inner", true));
  registry.WriteString(u"Where", u"inner");
  ASSERT_TRUE(registry.OpenKey(u"\\Software\\Kx\\Inner", false));
  EXPECT_EQ(registry.ReadString(u"Where"), u"inner");
  registry.CloseKey();
  EXPECT_FALSE(registry.HasOpenKey());
  registry.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(registry.OpenKey(u"Software\\Kx\\Inner", false));
}

}  // namespace
