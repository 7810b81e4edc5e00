#include <gtest/gtest.h>

#include "kx/codepage.h"
#include "kx/answer_secrets.h"
#include "kx/log_redaction.h"
#include "kx/log_secret_names.h"

namespace {

TEST(LogRedaction, SecretsOfRecordsHeadersAndRegisteredTexts) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"PASSWORD: \"pw\"", u"PASSWORD: \"***\""},
      {u"{US_NAME:bob,US_PASSWORD:pw,X:1}", u"{US_NAME:bob,US_PASSWORD:***,X:1}"},
      {u"\"AdminPassword\": \\00000003\\a,b", u"\"AdminPassword\": ***"},
      {u"{PASSW:x} {us_dom_auth:\"dom\\\\u\"}", u"{PASSW:***} {us_dom_auth:\"***\"}"},
      {u"LOGIN_SESSION_KEY: \"k1\", SRC_LS_KEY: k2", u"LOGIN_SESSION_KEY: \"***\", SRC_LS_KEY: ***"},
      {u"6: \"0:conststr:{\\\"PASSWORD\\\": \\\"pw\\\"}\"", u"6: \"0:conststr:{\\\"PASSWORD\\\": ***}\""},
      {u"6: \"0:conststr:{\\\"AUTHENTICATION_TOKEN\\\": \\\"TAGRIN_NRM=t\\\"}\"",
       u"6: \"0:conststr:{\\\"AUTHENTICATION_TOKEN\\\": ***}\""},
      {u"{USER_NAME:bob,SSPR_CIPHER:c1,US_PASSWORD:p}", u"{USER_NAME:bob,SSPR_CIPHER:***,US_PASSWORD:***}"},
      {u"4: \"0:conststr:text\"", u"4: \"0:conststr:***\""},
      {u"4: \\00000017\\0:conststr:long session", u"4: 0:conststr:***"},
      {u"4: \"0:pint:7\"", u"4: \"0:pint:7\""},  // an answer's out value 4 stays
      {u"Cookie: A=1; B=2", u"Cookie: A=***; B=***"},
      {u"Set-Cookie: S=abc; Path=/; HttpOnly", u"Set-Cookie: S=***; Path=/; HttpOnly"},
      {u"headers:\r\nAuthorization: Negotiate abc\r\nHost: h", u"headers:\r\nAuthorization: Negotiate ***\r\nHost: h"},
      {u"Proxy-Authorization: token", u"Proxy-Authorization: ***"},
      {u"user=bob&password=pw", u"user=bob&password=***"},
      {u"ProxyAuthPswrd = s", u"ProxyAuthPswrd = ***"},
      {u"nothing secret: ID: \"12\"", u"nothing secret: ID: \"12\""},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(KxRedactLogSecrets(in), expected) << KxToUtf8(in);
}

TEST(LogRedaction, RegisteredSecretsAnywhere) {
  KxRegisterLogSecret(u"abc");  // too short to register
  KxRegisterLogSecret(u"Tok3nValue");
  EXPECT_EQ(KxRedactLogSecrets(u"answer 0: \"65536:str:Tok3nValue\" abc"), u"answer 0: \"65536:str:***\" abc");
  KxForgetLogSecret(u"Tok3nValue");
  EXPECT_EQ(KxRedactLogSecrets(u"Tok3nValue"), u"Tok3nValue");
}

// The scrambled password of a follow-up synchronisation is a bare request value.
TEST(LogRedaction, ScrambledPasswordsAnywhere) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"6: \"0:conststr:OBFUSCATED169!170!\"", u"6: \"0:conststr:OBFUSCATED***\""},
      {u"a OBFUSCATED1! b OBFUSCATED22!3! c", u"a OBFUSCATED*** b OBFUSCATED*** c"},
      {u"OBFUSCATED", u"OBFUSCATED"},            // no number: nothing to hide
      {u"OBFUSCATED12 and", u"OBFUSCATED12 and"},  // a number without "!" is no scrambled text
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(KxRedactLogSecrets(in), expected) << KxToUtf8(in);
}

// The one list decides for every log: each entry's own name, and for an entry that counts
// anywhere in a name, a longer name holding it in another case.
TEST(LogRedaction, EveryNameOfTheOneListIsASecretAndOthersAreNot) {
  for (const KxLogSecretName& entry : KxLogSecretNames()) {
    const std::u16string name(entry.text);
    SCOPED_TRACE(KxToUtf8(name));
    EXPECT_TRUE(KxIsLogSecretName(name));
    std::u16string lower = name;
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    EXPECT_TRUE(KxIsLogSecretName(lower));
    EXPECT_EQ(KxIsLogSecretName(u"OLD_" + lower + u"_2"), entry.anywhere);
  }
  for (std::u16string_view plain : {u"USER_NAME", u"LOGIN_SESSION_ID", u"SRC_LS_ID", u"TOKEN", u""})
    EXPECT_FALSE(KxIsLogSecretName(plain)) << KxToUtf8(plain);
}

// Secrets by position: a login's session text (out 2; out 1 of a site login) and every out of a
// token function; the four closing items of a complete answer (performance text, detail,
// message, error code) stay, and so does every answer of another function.
TEST(LogRedaction, AnswerOutsByPosition) {
  const std::u16string trailer = u"4: \"0:str:perf\", 5: \"0:str:\", 6: \"0:str:why\", 7: \"0:pint:0\"}";
  const std::u16string outs = u"{0: \"0:str:zero\", 1: \"0:pint:7\", 2: \"0:str:two\", 3: \"0:str:three\", ";
  const struct {
    const char16_t* function;
    std::u16string answer;
    std::u16string expected;
  } cases[] = {
      {u"Login", outs + trailer,
       u"{0: \"0:str:zero\", 1: \"0:pint:7\", 2: \"0:str:***\", 3: \"0:str:three\", " + trailer},
      {u"DSApi_Connect", outs + trailer,
       u"{0: \"0:str:zero\", 1: \"0:pint:***\", 2: \"0:str:two\", 3: \"0:str:three\", " + trailer},
      {u"GetSessionToken", outs + trailer,
       u"{0: \"0:str:***\", 1: \"0:pint:***\", 2: \"0:str:***\", 3: \"0:str:***\", " + trailer},
      // Cut short: every item up to the cut may be an out.
      {u"CreateTarnAuthToken", u"<R,9>{0: \"0:str:tok\", 1: \"0:str:pa", u"<R,9>{0: \"0:str:***\", 1: ***"},
      {u"GetServerTime", outs + trailer, outs + trailer},
      {u"Login", u"no record at all", u"no record at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.function));
    EXPECT_EQ(KxAnswerHasSecretOuts(c.function), std::u16string_view(c.function) != u"GetServerTime");
    EXPECT_EQ(KxRedactAnswerOuts(c.function, c.answer), c.expected);
  }
}

// Registered at receipt, the secret outs are hidden from every later line, whoever logs it.
TEST(LogRedaction, AnswerSecretsRegisteredAtReceiptAreHiddenEverywhere) {
  KxRegisterAnswerSecrets(u"Login", u"{0: \"0:str:r\", 1: \"0:pint:7\", 2: \"0:str:Sess-Text-9\", "
                                    u"3: \"0:str:\", 4: \"0:str:\", 5: \"0:str:\", 6: \"0:pint:0\"}");
  EXPECT_EQ(KxRedactLogSecrets(u"Invalid server response: Sess-Text-9"), u"Invalid server response: ***");
  KxForgetLogSecret(u"Sess-Text-9");
}

}  // namespace
