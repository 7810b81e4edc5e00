// The HTTP component's properties: defaults, URL split and composition, extra information, the
// compressed-answer flag and the request body.
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "http/adv_win_http.h"

namespace {

TEST(ComponentProperties, Defaults) {
  TAdvWinHttp http;
  EXPECT_EQ(http.ConnectTimeout(), 30000);
  EXPECT_TRUE(http.RaiseExceptions());
  EXPECT_EQ(http.UserAgent(), u"Quarrick WinInet Component");
  EXPECT_EQ(http.Proxy(), u"");
  EXPECT_FALSE(http.SSL());
  EXPECT_EQ(http.Port(), 80);
  EXPECT_EQ(http.HostName(), u"localhost");
  EXPECT_EQ(http.KeyGetProxy(), TKeyGetProxy::FN);
  EXPECT_TRUE(http.DefaultUi());
  EXPECT_EQ(http.Method(), u"GET");
  EXPECT_EQ(http.AuthRetries(), 3);
  EXPECT_EQ(http.InternetFlags(), 0xA0F8u);
  EXPECT_FALSE(http.UseBasicAuthHeader());
  EXPECT_EQ(http.CertCallbacks(), nullptr);
  EXPECT_EQ(http.OwnerHWND(), 0u);
  EXPECT_TRUE(http.RequestHeaders().empty());
  EXPECT_EQ(http.SessionHandle(), nullptr);  // nothing opened before Start
}

TEST(ComponentProperties, ExtraInfoGetsItsQuestionMark) {
  const struct {
    const char16_t* given;
    const char16_t* stored;
  } cases[] = {
      {u"a=1&b=2", u"?a=1&b=2"},
      {u"?a=1", u"?a=1"},
      {u"#part", u"#part"},
      {u"", u""},
  };
  for (const auto& each : cases) {
    TAdvWinHttp http;
    http.SetExtraInfo(each.given);
    EXPECT_EQ(http.ExtraInfo(), each.stored) << Utf8(each.given);
  }
}

TEST(ComponentProperties, UrlIsSplitIntoItsParts) {
  const struct {
    const char16_t* url;
    const char16_t* host;
    const char16_t* path;
    const char16_t* extra;
    int port;
    bool ssl;
  } cases[] = {
      {u"https://server.example:8443/qcbin/servlet?x=1", u"server.example", u"/qcbin/servlet", u"?x=1", 8443, true},
      {u"http://127.0.0.1:8080/a/b", u"127.0.0.1", u"/a/b", u"", 8080, false},
      {u"https://host.example/p", u"host.example", u"/p", u"", 443, true},
      {u"http://host.example/p#frag", u"host.example", u"/p", u"#frag", 80, false},
  };
  for (const auto& each : cases) {
    TAdvWinHttp http;
    http.SetURL(each.url);
    SCOPED_TRACE(Utf8(each.url));
    EXPECT_EQ(http.URL(), each.url);
    EXPECT_EQ(http.HostName(), each.host);
    EXPECT_EQ(http.URLPath(), each.path);
    EXPECT_EQ(http.ExtraInfo(), each.extra);
    EXPECT_EQ(http.Port(), each.port);
    EXPECT_EQ(http.SSL(), each.ssl);
  }
}

TEST(ComponentProperties, CredentialsOfTheUrlAreTakenOnlyWhenPresent) {
  TAdvWinHttp http;
  http.SetUserName(u"kept");
  http.SetPassword(u"kept-pw");
  http.SetURL(u"http://server.example/p");
  EXPECT_EQ(http.UserName(), u"kept");
  EXPECT_EQ(http.Password(), u"kept-pw");
  http.SetURL(u"http://alice:secret@server.example/p");
  EXPECT_EQ(http.UserName(), u"alice");
  EXPECT_EQ(http.Password(), u"secret");
}

// The transport sets the same URL before every request; whatever changed the parts in between,
// setting it again gives exactly the parts that splitting it gives, and clears the last error.
TEST(ComponentProperties, SettingTheSameUrlAgainRestoresItsParts) {
  const struct {
    const char* name;
    void (*change)(TAdvWinHttp& http);
  } changes[] = {
      {"another URL", [](TAdvWinHttp& http) { http.SetURL(u"http://bob:pw2@other.example:81/x?y"); }},
      {"host name", [](TAdvWinHttp& http) { http.SetHostName(u"moved.example"); }},
      {"port", [](TAdvWinHttp& http) { http.SetPort(9999); }},
      {"SSL", [](TAdvWinHttp& http) { http.SetSSL(false); }},
      {"path", [](TAdvWinHttp& http) { http.SetURLPath(u"/elsewhere"); }},
      {"extra information", [](TAdvWinHttp& http) { http.SetExtraInfo(u"z=9"); }},
      {"credentials", [](TAdvWinHttp& http) {
         http.SetUserName(u"carol");
         http.SetPassword(u"pw3");
       }},
      {"an unusable URL", [](TAdvWinHttp& http) { EXPECT_THROW(http.SetURL(u"ftp://files.example/x"), EInetError); }},
  };
  const std::u16string url = u"https://alice:secret@server.example:8443/qcbin/servlet?x=1";
  for (const auto& each : changes) {
    SCOPED_TRACE(each.name);
    TAdvWinHttp http;
    http.SetURL(url);
    each.change(http);
    http.SetErrorCode(12029);
    http.SetURL(url);
    EXPECT_EQ(http.LastError(), 0u);
    EXPECT_EQ(http.URL(), url);
    EXPECT_EQ(http.HostName(), u"server.example");
    EXPECT_EQ(http.URLPath(), u"/qcbin/servlet");
    EXPECT_EQ(http.ExtraInfo(), u"?x=1");
    EXPECT_EQ(http.Port(), 8443);
    EXPECT_TRUE(http.SSL());
    EXPECT_EQ(http.UserName(), u"alice");
    EXPECT_EQ(http.Password(), u"secret");
  }
  // A URL without credentials leaves the ones set meanwhile, however often it is set.
  TAdvWinHttp http;
  http.SetURL(u"http://server.example/p");
  http.SetUserName(u"later");
  http.SetPassword(u"later-pw");
  http.SetURL(u"http://server.example/p");
  EXPECT_EQ(http.UserName(), u"later");
  EXPECT_EQ(http.Password(), u"later-pw");
}

TEST(ComponentProperties, AnUnusableUrlRaisesAndLeavesEverythingAsItWas) {
  const std::u16string longHost(128, u'h');
  const std::u16string longPath = u"/" + std::u16string(1100, u'p');
  const std::u16string bad[] = {
      u"ftp://files.example/x",
      u"not a url",
      u"http://" + longHost + u"/p",
      u"http://server.example" + longPath,
  };
  for (const std::u16string& url : bad) {
    TAdvWinHttp http;
    http.SetURL(u"https://before.example:9443/old?q");
    EXPECT_THROW(http.SetURL(url), EInetError) << Utf8(url);
    EXPECT_EQ(http.URL(), u"https://before.example:9443/old?q");
    EXPECT_EQ(http.HostName(), u"before.example");
    EXPECT_EQ(http.URLPath(), u"/old");
    EXPECT_EQ(http.ExtraInfo(), u"?q");
    EXPECT_EQ(http.Port(), 9443);
    EXPECT_TRUE(http.SSL());
  }
}

TEST(ComponentProperties, PartsComposeTheUrlWithoutPathOrPort) {
  TAdvWinHttp http;
  http.SetHostName(u"server.example");
  http.SetPort(8443);
  http.SetURLPath(u"/qcbin");
  http.SetSSL(true);
  // The composed URL names scheme and host; the connection still uses the port that was set.
  EXPECT_EQ(http.URL().rfind(u"https://server.example", 0), 0u) << Utf8(http.URL());
  EXPECT_EQ(http.URL().find(u"8443"), std::u16string::npos);
  EXPECT_EQ(http.URL().find(u"qcbin"), std::u16string::npos);
  EXPECT_EQ(http.Port(), 8443);
  EXPECT_EQ(http.URLPath(), u"/qcbin");
  http.SetExtraInfo(u"a=1");
  EXPECT_NE(http.URL().find(u"?a=1"), std::u16string::npos) << Utf8(http.URL());
  http.SetSSL(false);
  EXPECT_EQ(http.URL().rfind(u"http://server.example", 0), 0u) << Utf8(http.URL());
}

TEST(ComponentProperties, CompressedAnswerFlagEditsTheAcceptEncodingLine) {
  const TInternetFlags gzip = InternetFlagBit(ifAcceptCompressedResponse);
  EXPECT_EQ(gzip, 0x20000u);
  TAdvWinHttp http;
  http.SetRequestHeaders({u"X-One: 1", u"accept-encoding: deflate", u"X-Two: 2"});
  http.SetInternetFlags(kDefaultInternetFlags | gzip);
  http.SetInternetFlags(kDefaultInternetFlags | gzip);
  int gzipLines = 0;
  for (const auto& line : http.RequestHeaders()) gzipLines += line == u"Accept-Encoding: gzip" ? 1 : 0;
  EXPECT_EQ(gzipLines, 1);
  EXPECT_EQ(http.InternetFlags(), kDefaultInternetFlags | gzip);

  http.SetInternetFlags(kDefaultInternetFlags);
  EXPECT_EQ(http.RequestHeaders(), (std::vector<std::u16string>{u"X-One: 1", u"X-Two: 2"}));
}

TEST(ComponentProperties, SetRequestHeaderReplacesTheFirstLineOfItsNameOrAppends) {
  // Each step runs on the lines the steps before it left: a value set again before every request
  // (shorter, longer, empty) leaves exactly the new line, whatever the old one held.
  struct Step {
    const char16_t* name;
    const char16_t* value;
    std::vector<std::u16string> expected;
  };
  const std::u16string longer = u"x-kx-id: A much longer value than any line before it held";
  const Step steps[] = {
      {u"X-KX-ID", u"AB", {u"X-Keep: 1", u"X-KX-ID: AB", u"X-KX-ID2: other", u"x-kx-id: second"}},
      {u"x-kx-id", u"A much longer value than any line before it held",
       {u"X-Keep: 1", longer, u"X-KX-ID2: other", u"x-kx-id: second"}},
      {u"X-KX-ID2", u"", {u"X-Keep: 1", longer, u"X-KX-ID2: ", u"x-kx-id: second"}},
      {u"EXECUTION_MODE", u"Normal",
       {u"X-Keep: 1", longer, u"X-KX-ID2: ", u"x-kx-id: second", u"EXECUTION_MODE: Normal"}},
      {u"execution_mode", u"N", {u"X-Keep: 1", longer, u"X-KX-ID2: ", u"x-kx-id: second", u"execution_mode: N"}},
  };
  TAdvWinHttp http;
  http.SetRequestHeaders({u"X-Keep: 1", u"x-kx-id : a value longer than the next one", u"X-KX-ID2: other",
                          u"x-kx-id: second"});
  for (const Step& step : steps) {
    http.SetRequestHeader(step.name, step.value);
    EXPECT_EQ(http.RequestHeaders(), step.expected) << Utf8(step.name) << ": " << Utf8(step.value);
  }
}

TEST(ComponentProperties, TextReadStopsAtTheFirstZeroByte) {
  TAdvWinHttp http;
  const char body[] = {'a', 'b', '\0', 'c', 'd'};
  http.ResponseStream().Append(body, sizeof(body));
  EXPECT_EQ(http.Text(), "ab");
  EXPECT_EQ(http.ResponseStream().Size(), 5u);
}

TEST(ComponentProperties, TextWriteReplacesAnExternalBodyStream) {
  TAdvWinHttp http;
  PatternStream external(100);
  http.SetComplexStream(&external);
  EXPECT_EQ(&http.GetRequestStream(), static_cast<THttpStream*>(&external));
  http.SetText("first");
  http.SetText("body");
  THttpStream& body = http.GetRequestStream();
  EXPECT_NE(&body, static_cast<THttpStream*>(&external));
  ASSERT_EQ(body.Size(), 4u);
  body.Seek(0);
  char read[8] = {};
  EXPECT_EQ(body.Read(read, sizeof(read)), 4u);
  EXPECT_EQ(std::string(read), "body");
}

TEST(ComponentProperties, ClientCertificateErrorCodes) {
  const struct {
    DWORD code;
    bool certificate;
  } cases[] = {
      {12044, true},       {12175, true},       {12186, true},       {0x80090325u, true}, {0x80090327u, true},
      {0x80090328u, true}, {0x80090333u, true}, {0x80092010u, true}, {0, false},          {12002, false},
      {12017, false},      {12185, false},      {0x80090326u, false},
  };
  for (const auto& each : cases) EXPECT_EQ(TAdvHttp::IsClientCertError(each.code), each.certificate) << each.code;
}

TEST(ComponentProperties, ErrorCodeFiresOnErrorExceptForZeroAndPending) {
  TAdvWinHttp http;
  EventRecorder events(http);
  const struct {
    DWORD code;
    int errors;
  } cases[] = {{0, 0}, {997, 0}, {12002, 1}, {5, 1}};
  int expected = 0;
  for (const auto& each : cases) {
    http.SetErrorCode(each.code);
    expected += each.errors;
    EXPECT_EQ(http.LastError(), each.code);
    EXPECT_EQ(events.Count("Error"), expected) << each.code;
  }
}

TEST(ComponentProperties, SecureFailureTextNamesEachFlag) {
  const struct {
    DWORD flag;
    const char16_t* words;
  } cases[] = {
      {0x1, u"revocation check failed"},
      {0x2, u"SSL certificate is invalid."},
      {0x8, u"unfamiliar with the Certificate Authority"},
      {0x10, u"common name (host name field) is incorrect"},
      {0x20, u"The certificate is expired."},
      {0x80000000u, u"internal error loading the SSL libraries."},
  };
  for (const auto& each : cases) {
    const std::u16string text = TAdvWinHttp::SecureFailureText(each.flag);
    EXPECT_NE(text.find(each.words), std::u16string::npos) << Utf8(text);
    for (const auto& other : cases) {
      if (other.flag != each.flag) { EXPECT_EQ(text.find(other.words), std::u16string::npos) << Utf8(text); }
    }
  }
  EXPECT_EQ(TAdvWinHttp::SecureFailureText(0x22).rfind(u"SSL Server certificate error #34 (00000022):\r\n", 0), 0u);
}

}  // namespace
