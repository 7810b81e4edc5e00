// The sample server's small parts: the login password reader and the command line.
#include <gtest/gtest.h>

#include <map>

#include "kx/shared_keys.h"
#include "login_password.h"
#include "sample_server_arguments.h"

namespace kxsampletest {
namespace {

// Builds the scrambled form of one byte: its value plus the key character at its position, in
// decimal. The byte is an int so that 0xC3 counts as 195 and not as a negative char. The key index
// wraps after 20 positions.
std::string Number(size_t position, int byte) {
  return std::to_string(byte + static_cast<unsigned char>(kStoredPasswordScramblerKey[position % 20]));
}

TEST(LoginPassword, ReadsScrambledAndPlainTexts) {
  std::string twentyOne;  // the 21st byte is combined with the first key character again
  // At i = 20 the letter is 'a' + 20 = 'u' and the key index is 20 % 20 = 0, so a reader that does
  // not wrap the key would get the last letter wrong.
  for (size_t i = 0; i < 21; ++i) twentyOne += Number(i, 'a' + static_cast<int>(i % 26)) + "!";
  struct Case {
    std::string text;
    std::string password;
  };
  // The cases cover bytes above 127, which must not be sign-extended, and a NUL byte, whose number
  // is the bare key character and which has to survive as a one-character password. Text without
  // the exact prefix comes back unchanged, the empty text included.
  const Case cases[] = {
      {"OBFUSCATED" + Number(0, 'p') + "!" + Number(1, 'w') + "!", "pw"},
      {"OBFUSCATED" + Number(0, 0xC3) + "!" + Number(1, 0xA4) + "!", "\xC3\xA4"},
      {"OBFUSCATED" + Number(0, 0) + "!", std::string(1, '\0')},
      {"OBFUSCATED" + twentyOne, "abcdefghijklmnopqrstu"},
      {"plain text", "plain text"},
      {"", ""},
      {"obfuscated1!", "obfuscated1!"},  // the prefix is matched exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto password = kxsample::ReadLoginPassword(c.text);
    ASSERT_TRUE(password.has_value());
    EXPECT_EQ(*password, c.password);
  }
}

TEST(LoginPassword, RefusesMalformedScrambledTexts) {
  // The first number is valid from key0 to key0 + 255, which stand for the bytes 0 to 255. The
  // cases below use the values just outside, key0 - 1 and key0 + 256.
  const int key0 = static_cast<unsigned char>(kStoredPasswordScramblerKey[0]);
  const std::string cases[] = {
      "OBFUSCATED",                                       // the bare prefix
      "OBFUSCATED" + Number(0, 'p'),                      // no "!"
      "OBFUSCATED!",                                      // no number
      "OBFUSCATED" + Number(0, 'p') + "!!",               // an empty number
      "OBFUSCATED1x2!",                                   // not decimal
      "OBFUSCATED-1!",                                    // a sign
      "OBFUSCATED" + std::to_string(key0 - 1) + "!",      // below the key character
      "OBFUSCATED" + std::to_string(key0 + 256) + "!",    // above a byte
      "OBFUSCATED0100!",                                  // more than three digits
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(kxsample::ReadLoginPassword(text).has_value());
  }
}

TEST(SampleServerArguments, ReadsTheCommandLine) {
  const std::map<std::string, const char*> noVariables;
  // The environment is a map, so the result does not depend on the variables of the process that
  // runs the test.
  const std::map<std::string, const char*> withPassword = {{kxsample::kPasswordVariable, "from-env"}};
  struct Case {
    std::vector<std::string> arguments;
    const std::map<std::string, const char*>* environment;
    std::string error;  // a part of the error text; empty: accepted
    uint16_t port;
    bool tls;
    std::string password;
    std::string caOut;
  };
  // A password on the command line wins over the variable. An explicitly empty one also counts as
  // given: it ends in "no password" although the variable is set. Port 0 is accepted, and 65535
  // and 65536 mark the upper limit from both sides.
  const Case cases[] = {
      {{"--password", "pw"}, &noVariables, "", 0, false, "pw", ""},
      {{"--port", "0", "--password", "pw"}, &noVariables, "", 0, false, "pw", ""},
      {{"--port", "65535", "--tls", "--ca-out", "ca.pem"}, &withPassword, "", 65535, true, "from-env", "ca.pem"},
      {{"--password", "given"}, &withPassword, "", 0, false, "given", ""},
      {{}, &withPassword, "", 0, false, "from-env", ""},
      {{}, &noVariables, "no password", 0, false, "", ""},
      {{"--password", ""}, &withPassword, "no password", 0, false, "", ""},
      {{"--port", "65536"}, &withPassword, "--port takes", 0, false, "", ""},
      {{"--port", "-1"}, &withPassword, "--port takes", 0, false, "", ""},
      {{"--port", "80a"}, &withPassword, "--port takes", 0, false, "", ""},
      {{"--port", ""}, &withPassword, "--port takes", 0, false, "", ""},
      {{"--port"}, &withPassword, "needs a value", 0, false, "", ""},
      {{"--password"}, &withPassword, "needs a value", 0, false, "", ""},
      {{"--ca-out", "ca.pem"}, &withPassword, "goes with --tls", 0, false, "", ""},
      {{"--tls", "--ca-out", ""}, &withPassword, "needs a file name", 0, false, "", ""},
      {{"--bind", "0.0.0.0"}, &withPassword, "unknown argument \"--bind\"", 0, false, "", ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += argument + " ";
    SCOPED_TRACE(line);
    // Answers like getenv: a null pointer for an unknown name, which the parser can tell from a
    // variable that is set but empty.
    const auto environment = [&c](const char* name) -> const char* {
      const auto found = c.environment->find(name);
      return found == c.environment->end() ? nullptr : found->second;
    };
    const kxsample::SampleServerArguments parsed = kxsample::ParseSampleServerArguments(c.arguments, environment);
    // For a refused command line just the error text is compared; the port, password and other
    // expected values in those rows are fillers.
    if (!c.error.empty()) {
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
      continue;
    }
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.port, c.port);
    EXPECT_EQ(parsed.tls, c.tls);
    EXPECT_EQ(parsed.password, c.password);
    EXPECT_EQ(parsed.caOut, c.caOut);
  }
  // There is neither a password nor an environment lookup here, so help has to be accepted without
  // asking for either.
  const auto help = kxsample::ParseSampleServerArguments({"--help"}, nullptr);
  EXPECT_TRUE(help.help);
  EXPECT_EQ(help.error, "");
}

}  // namespace
}  // namespace kxsampletest
