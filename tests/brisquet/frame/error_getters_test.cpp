/*
 * Sets the shared state directly and reads it back through the exported functions: the last error
 * text, which reading normally empties, and the version number. A fake connection then supplies
 * product versions to ComputeVersionNumber, and the version gates are tried mostly at their
 * boundary values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/gates.h"
#include "frame/version_number.h"
#include "kxapi.h"
#include "support/brisquet/fake_connection.h"
#include "support/brisquet/fresh_flat_api.h"

namespace {

class ErrorGettersTest : public kxtest::FreshFlatApi {
 protected:
  // Reading also consumes the text, so two calls in a row can give different answers. The buffer
  // is refilled first, so leftovers of an earlier read cannot pass for a new one.
  std::string Last() {
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(KxAPI_GetLastErrorString(buffer), 0);
    return buffer;
  }
  char buffer[1024];
};

TEST_F(ErrorGettersTest, TheTextIsHandedOutOnceByEitherGetter) {
  State().lastError = u"Test not found";
  EXPECT_EQ(Last(), "Test not found");
  EXPECT_EQ(Last(), "");
  State().lastError = u"Run not found";
  EXPECT_EQ(KxAPI_GetStackErrorString(buffer), 0);
  EXPECT_STREQ(buffer, "Run not found");
  EXPECT_EQ(Last(), "");
}

TEST_F(ErrorGettersTest, ALongTextComesOutAsItsFirst1022BytesAndIsCleared) {
  State().lastError = std::u16string(1500, u'a');
  EXPECT_EQ(Last(), std::string(1022, 'a'));
  EXPECT_EQ(State().lastError, u"");
}

TEST_F(ErrorGettersTest, ACutNeverSplitsACharacter) {
  // 1021 one-byte characters, then a two-byte one whose first byte is the 1022nd.
  State().lastError = std::u16string(1021, u'a') + u"\u00E9tat";
  EXPECT_EQ(Last(), std::string(1021, 'a'));
}

TEST_F(ErrorGettersTest, ATextOfBlanksGivesAnEmptyBufferAndStays) {
  // Blank text reads as empty but is not consumed, unlike the texts above.
  State().lastError = u" \t\r\n ";
  EXPECT_EQ(Last(), "");
  EXPECT_EQ(State().lastError, u" \t\r\n ");
}

TEST_F(ErrorGettersTest, TheVersionNumberIsMinusOneFirstAnd600WhileTheSwitchIsSet) {
  EXPECT_EQ(GetKxVersion(), -1);
  State().version = 1250;
  EXPECT_EQ(GetKxVersion(), 1250);
  State().oldServer = true;
  EXPECT_EQ(GetKxVersion(), 600);
}

TEST(ComputeVersionNumberTest, FromTheProductsVersion) {
  // From 9.2 on the expected number equals major * 100 + minor * 10, so 12.5 gives 1250. The rows
  // 9.0 and 9.1 depart from that, with 820 and 900.
  const struct {
    long major, minor;
    int32_t expected;
  } cases[] = {{9, 0, 820}, {9, 1, 900}, {9, 2, 920}, {10, 0, 1000}, {11, 5, 1150}, {12, 5, 1250}};
  for (const auto& c : cases) {
    kxtest::FakeConnection connection(std::make_shared<kxtest::LateJournal>());
    connection.state->major = c.major;
    connection.state->minor = c.minor;
    EXPECT_EQ(ComputeVersionNumber(connection.object), c.expected) << c.major << "." << c.minor;
  }
}

TEST(ComputeVersionNumberTest, WithoutProductInfoOrAnObjectIt800) {
  kxtest::FakeConnection connection(std::make_shared<kxtest::LateJournal>());
  connection.state->productInfo = false;
  EXPECT_EQ(ComputeVersionNumber(connection.object), 800);
  EXPECT_EQ(ComputeVersionNumber(nullptr), 800);
  // Product info is back, so this time 800 comes from the failing version read itself.
  connection.state->productInfo = true;
  connection.product->Fail(u"ZnVersion", E_FAIL, u"no version");
  EXPECT_EQ(ComputeVersionNumber(connection.object), 800);
}

TEST(GatesTest, TheDeprecationMessageWithAndWithoutTheBlank) {
  EXPECT_EQ(DeprecationMessage(u"KxAPI_RunQuery"),
            u"Error: KxAPI_RunQuery: this method is deprecated.From versions 'Harrow' (10.00) and above.");
  EXPECT_EQ(DeprecationMessage(u"KxAPI_X", true),
            u"Error: KxAPI_X: this method is deprecated. From versions 'Harrow' (10.00) and above.");
  // The unset version -1 counts as up to 720. From800 includes its bound, while Above920 excludes
  // it.
  EXPECT_TRUE(UpTo720(-1));
  EXPECT_FALSE(From750(720));
  EXPECT_TRUE(From800(800));
  EXPECT_FALSE(Above920(920));
  EXPECT_TRUE(OldServerGate(600));
}

}  // namespace
