// The connection settings object: marks and what a getter answers without them, the cookie that
// credential and certificate setters clear, byte-exact texts, CloneTo's independent copy, its
// composition (map, error information, late binding, aggregation) and its lock under threads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "connection/connection_settings.h"
#include "ferrant_api.h"  // declares the execution modes too: both headers in one file
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"
#include "support/fake_object.h"

namespace {

using kxtest::Bstr;
using kxtest::OutBstr;

// Creates a plain, not aggregated, object through the class's own creator, without the registry. A
// function that returns a value cannot use ASSERT, so a failure is recorded here and the caller
// receives a null pointer.
CComPtr<IConnectionSettingsInternal> MakeSettings() {
  CComPtr<IConnectionSettingsInternal> settings;
  EXPECT_EQ(CConnectionSettings::_CreatorClass::CreateInstance(nullptr, IID_IConnectionSettingsInternal,
                                                               reinterpret_cast<void**>(&settings)),
            S_OK);
  return settings;
}

// The cookie's text, or "<no cookie>" when GetCookie answers S_FALSE.
std::u16string Cookie(IConnectionSettingsInternal* settings) {
  // Keeps "no cookie set" apart from a cookie whose text is null or empty, which a comparison of
  // texts alone would blur. Any other failing result is recorded as a test failure.
  OutBstr cookie;
  const HRESULT hr = settings->GetCookie(&cookie);
  if (hr == S_FALSE) return u"<no cookie>";
  EXPECT_EQ(hr, S_OK);
  return cookie.Text(kxtest::kNull);
}

// Every test gets a fresh object, so its marks start unset and no test depends on what another one
// stored.
class SettingsTest : public testing::Test {
 protected:
  // The single = is meant: it stores the new object and then tests the stored pointer, so a test
  // body does not run with a null object.
  void SetUp() override { ASSERT_TRUE(settings_ = MakeSettings()); }
  CComPtr<IConnectionSettingsInternal> settings_;
};

// ---- A new object ----

TEST_F(SettingsTest, ANewObjectHasNoMarkedValueAndLeavesEveryOutputAsItWas) {
  // The marker is compared and not dereferenced. With S_FALSE a getter must not even write null,
  // so a caller may preset its own defaults and ignore the result.
  BSTR url = reinterpret_cast<BSTR>(0x1);
  LONG port = 123;
  EXPECT_EQ(settings_->GetProxy(&url, &port), S_FALSE);
  EXPECT_EQ(url, reinterpret_cast<BSTR>(0x1));
  EXPECT_EQ(port, 123);

  // Plain VARIANTs filled by hand, so that type and value can both be checked for being untouched.
  // They hold integers and need no clearing.
  VARIANT first;
  VARIANT second;
  first.vt = second.vt = VT_I4;
  first.lVal = second.lVal = 55;
  EXPECT_EQ(settings_->get_ClientCert(&first), S_FALSE);
  EXPECT_EQ(settings_->GetCurrentCertificateKeys(&first, &second), S_FALSE);
  EXPECT_EQ(first.vt, VT_I4);
  EXPECT_EQ(first.lVal, 55);
  EXPECT_EQ(second.lVal, 55);

  // 9 serves as a marker here: finding it afterwards shows that the getter wrote nothing.
  auto mode = static_cast<KxAPI_EXECUTION_MODES>(9);
  EXPECT_EQ(settings_->get_ExecutionMode(&mode), S_FALSE);
  EXPECT_EQ(mode, 9);
  auto header = static_cast<KxAPI_BASIC_AUTH_HEADER_MODES>(9);
  EXPECT_EQ(settings_->get_BasicAuthHeaderMode(&header), S_FALSE);
  EXPECT_EQ(header, 9);

  // Starts at the opposite of the expected answer, so VARIANT_FALSE proves that the getter wrote
  // it.
  VARIANT_BOOL cache = VARIANT_TRUE;
  EXPECT_EQ(settings_->get_UseInstanceCache(&cache), S_OK);  // no mark: always valid
  EXPECT_EQ(cache, VARIANT_FALSE);

  // The internal getters look at the mark before the pointers.
  EXPECT_EQ(settings_->GetWebServerCredentials(nullptr, nullptr), S_FALSE);
  EXPECT_EQ(settings_->GetProxyCredentials(nullptr, nullptr), S_FALSE);
  EXPECT_EQ(settings_->GetCookie(nullptr), S_FALSE);
}

// Collects the calls as named functions so that the same list can run once on an empty object and
// once on a filled one. Getters with two outputs appear twice, each time with one valid pointer,
// so the null one must be the cause of the refusal.
TEST_F(SettingsTest, NullPointersAreRefused) {
  OutBstr text;
  LONG port = 0;
  VARIANT value;
  VariantInit(&value);
  // The public getters refuse a null pointer whether or not their value is set; the internal
  // ones once it is set.
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
      {"GetProxy url", [&] { return settings_->GetProxy(nullptr, &port); }},
      {"GetProxy port", [&] { return settings_->GetProxy(&text, nullptr); }},
      {"ClientCert", [&] { return settings_->get_ClientCert(nullptr); }},
      {"ExecutionMode", [&] { return settings_->get_ExecutionMode(nullptr); }},
      {"BasicAuthHeaderMode", [&] { return settings_->get_BasicAuthHeaderMode(nullptr); }},
      {"CertificateKeys serial", [&] { return settings_->GetCurrentCertificateKeys(nullptr, &value); }},
      {"CertificateKeys issuer", [&] { return settings_->GetCurrentCertificateKeys(&value, nullptr); }},
      {"UseInstanceCache", [&] { return settings_->get_UseInstanceCache(nullptr); }},
      {"CloneTo", [&] { return settings_->CloneTo(nullptr); }},
  };
  // Round 0 runs without marks; the setters at the end of the body set them, so round 1 finds
  // every value present. Setting them again after round 1 changes nothing that is checked.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), E_POINTER) << name << " round " << round;
    ASSERT_EQ(settings_->SetProxy(Bstr(u"proxy"), 80), S_OK);
    ASSERT_EQ(settings_->put_ClientCert(CComVariant(LONG{1})), S_OK);
    ASSERT_EQ(settings_->put_ExecutionMode(EXECUTION_MODE_INTERACTIVE), S_OK);
    ASSERT_EQ(settings_->put_BasicAuthHeaderMode(HEADER_MODE_ONCE), S_OK);
    ASSERT_EQ(settings_->SetCurrentCertificateKeys(CComVariant(LONG{2}), CComVariant(LONG{3})), S_OK);
  }
  ASSERT_EQ(settings_->SetWebServerCredentials(Bstr(u"u"), Bstr(u"p")), S_OK);
  ASSERT_EQ(settings_->SetProxyCredentials(Bstr(u"u"), Bstr(u"p")), S_OK);
  // The cookie has to be set after both credential setters, since those clear it. Set earlier,
  // GetCookie(nullptr) below would answer S_FALSE for a missing cookie instead of E_POINTER.
  ASSERT_EQ(settings_->SetCookie(Bstr(u"c")), S_OK);
  EXPECT_EQ(settings_->GetWebServerCredentials(nullptr, &text), E_POINTER);
  EXPECT_EQ(settings_->GetWebServerCredentials(&text, nullptr), E_POINTER);
  EXPECT_EQ(settings_->GetProxyCredentials(nullptr, &text), E_POINTER);
  EXPECT_EQ(settings_->GetCookie(nullptr), E_POINTER);
}

// ---- Values ----

TEST_F(SettingsTest, ProxyWithAnEmptyAddressAndPortZeroIsSet) {
  // Whether a value is set is told by its mark and not by its content: an empty address with port
  // 0 still answers S_OK. A getter that tested for empty text or zero would fail here.
  ASSERT_EQ(settings_->SetProxy(Bstr(u""), 0), S_OK);
  OutBstr url;
  // Starts at 99 so that the 0 read back must have been written by the getter.
  LONG port = 99;
  ASSERT_EQ(settings_->GetProxy(&url, &port), S_OK);
  EXPECT_FALSE(url.IsNull());
  EXPECT_EQ(url.Text(), u"");
  EXPECT_EQ(port, 0);

  // A null address is handed back as null.
  ASSERT_EQ(settings_->SetProxy(nullptr, 3128), S_OK);
  ASSERT_EQ(settings_->GetProxy(&url, &port), S_OK);
  EXPECT_TRUE(url.IsNull());
  EXPECT_EQ(port, 3128);
}

// A mode past its enumerators is refused by its setter (the transport would refuse it at the next
// InitConnectionEx) and leaves the value before it.
TEST_F(SettingsTest, ModesOutsideTheirEnumerationsAreRefused) {
  KxAPI_EXECUTION_MODES mode = EXECUTION_MODE_NOT_SPECIFIED;
  KxAPI_BASIC_AUTH_HEADER_MODES header = HEADER_MODE_DO_NOT_ADD;
  // -1 lies below the range, and 3 just past EXECUTION_MODE_NON_INTERACTIVE, which prints as 2 in
  // the clone test. 256 would become 0 if the value were cut to one byte before the check.
  for (int bad : {-1, 3, 7, 256}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(settings_->put_ExecutionMode(static_cast<KxAPI_EXECUTION_MODES>(bad)), E_INVALIDARG);
    // S_FALSE shows that a refused value does not set the mark either: the check comes before
    // anything is stored.
    EXPECT_EQ(settings_->get_ExecutionMode(&mode), S_FALSE);
    EXPECT_EQ(settings_->put_BasicAuthHeaderMode(static_cast<KxAPI_BASIC_AUTH_HEADER_MODES>(bad)), E_INVALIDARG);
    EXPECT_EQ(settings_->get_BasicAuthHeaderMode(&header), S_FALSE);
  }
  ASSERT_EQ(settings_->put_ExecutionMode(EXECUTION_MODE_NON_INTERACTIVE), S_OK);
  ASSERT_EQ(settings_->put_BasicAuthHeaderMode(HEADER_MODE_ONCE), S_OK);
  // Now with valid values in place: the refusal must keep both the mark and the earlier mode,
  // which the getters below confirm.
  EXPECT_EQ(settings_->put_ExecutionMode(static_cast<KxAPI_EXECUTION_MODES>(3)), E_INVALIDARG);
  EXPECT_EQ(settings_->put_BasicAuthHeaderMode(static_cast<KxAPI_BASIC_AUTH_HEADER_MODES>(3)), E_INVALIDARG);
  ASSERT_EQ(settings_->get_ExecutionMode(&mode), S_OK);
  EXPECT_EQ(mode, EXECUTION_MODE_NON_INTERACTIVE);
  ASSERT_EQ(settings_->get_BasicAuthHeaderMode(&header), S_OK);
  EXPECT_EQ(header, HEADER_MODE_ONCE);
}

TEST_F(SettingsTest, ModesAndCertificateValuesAreStoredAsGiven) {
  // Starts at a mode other than the one stored, so a getter that answered S_OK without writing
  // would be noticed. The header mode and the cache flag below are read in the same way.
  KxAPI_EXECUTION_MODES mode = EXECUTION_MODE_NOT_SPECIFIED;
  ASSERT_EQ(settings_->put_ExecutionMode(EXECUTION_MODE_INTERACTIVE), S_OK);
  ASSERT_EQ(settings_->get_ExecutionMode(&mode), S_OK);
  EXPECT_EQ(mode, EXECUTION_MODE_INTERACTIVE);
  ASSERT_EQ(settings_->put_BasicAuthHeaderMode(HEADER_MODE_ALWAYS), S_OK);
  KxAPI_BASIC_AUTH_HEADER_MODES header = HEADER_MODE_DO_NOT_ADD;
  ASSERT_EQ(settings_->get_BasicAuthHeaderMode(&header), S_OK);
  EXPECT_EQ(header, HEADER_MODE_ALWAYS);
  ASSERT_EQ(settings_->put_UseInstanceCache(VARIANT_TRUE), S_OK);
  VARIANT_BOOL cache = VARIANT_FALSE;
  ASSERT_EQ(settings_->get_UseInstanceCache(&cache), S_OK);
  EXPECT_EQ(cache, VARIANT_TRUE);

  // Certificate values are variants and are not limited to one type: text is used here, integers
  // in other tests.
  ASSERT_EQ(settings_->put_ClientCert(CComVariant(u"certificate")), S_OK);
  ASSERT_EQ(settings_->SetCurrentCertificateKeys(CComVariant(u"serial"), CComVariant(u"issuer")), S_OK);
  CComVariant certificate;
  ASSERT_EQ(settings_->get_ClientCert(&certificate), S_OK);
  EXPECT_EQ(kxtest::VariantText(certificate), u"certificate");
  CComVariant serial;
  CComVariant issuer;
  ASSERT_EQ(settings_->GetCurrentCertificateKeys(&serial, &issuer), S_OK);
  EXPECT_EQ(kxtest::VariantText(serial), u"serial");
  EXPECT_EQ(kxtest::VariantText(issuer), u"issuer");
  // A copy, not the stored value: changing it leaves the object's value.
  serial.bstrVal[0] = u'X';
  // Read into new variants, so that the changed text in serial cannot be mistaken for the object's
  // answer.
  CComVariant again;
  CComVariant issuerAgain;
  ASSERT_EQ(settings_->GetCurrentCertificateKeys(&again, &issuerAgain), S_OK);
  EXPECT_EQ(kxtest::VariantText(again), u"serial");
}

TEST_F(SettingsTest, TextsComeBackByteForByte) {
  // The length is given because the literal contains a zero: three characters, the zero and six
  // more make 10. Without it the string would end after "ses".
  const std::u16string withZero(u"ses\0sion=1", 10);
  ASSERT_EQ(settings_->SetCookie(Bstr(withZero)), S_OK);
  EXPECT_EQ(Cookie(settings_), withZero);

  // An odd byte length survives too.
  BSTR odd = SysAllocStringByteLen("abc", 3);
  ASSERT_EQ(settings_->SetWebServerCredentials(odd, Bstr(withZero)), S_OK);
  OutBstr login;
  OutBstr password;
  ASSERT_EQ(settings_->GetWebServerCredentials(&login, &password), S_OK);
  EXPECT_EQ(SysStringByteLen(login.Get()), 3u);
  // Compared as bytes, since a view in 16-bit characters could not show the third byte.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.Get()), 3), "abc");
  EXPECT_EQ(password.Text(), withZero);
  // An input string stays the caller's property, so the test frees what it allocated.
  SysFreeString(odd);

  // Login and password share one mark: a null login beside a real password is a set pair, and the
  // null comes back as null.
  ASSERT_EQ(settings_->SetProxyCredentials(nullptr, Bstr(u"p")), S_OK);
  ASSERT_EQ(settings_->GetProxyCredentials(&login, &password), S_OK);
  EXPECT_TRUE(login.IsNull());
  EXPECT_EQ(password.Text(), u"p");
}

// ---- The cookie ----

TEST_F(SettingsTest, CredentialAndCertificateSettersClearTheCookieOthersKeepIt) {
  // The call takes the object as an argument because every case runs on two objects, one for each
  // order of setter and cookie.
  struct Case {
    const char* setter;
    std::function<HRESULT(IConnectionSettingsInternal*)> call;
    bool clears;
  };
  const Case cases[] = {
      {"SetWebServerCredentials", [](IConnectionSettingsInternal* s) { return s->SetWebServerCredentials(Bstr(u"u"), Bstr(u"p")); }, true},
      {"SetProxyCredentials", [](IConnectionSettingsInternal* s) { return s->SetProxyCredentials(Bstr(u"u"), Bstr(u"p")); }, true},
      {"ClientCert", [](IConnectionSettingsInternal* s) { return s->put_ClientCert(CComVariant(LONG{1})); }, true},
      {"SetCurrentCertificateKeys",
       [](IConnectionSettingsInternal* s) { return s->SetCurrentCertificateKeys(CComVariant(LONG{1}), CComVariant(LONG{2})); }, true},
      {"SetProxy", [](IConnectionSettingsInternal* s) { return s->SetProxy(Bstr(u"proxy"), 8080); }, false},
      {"ExecutionMode", [](IConnectionSettingsInternal* s) { return s->put_ExecutionMode(EXECUTION_MODE_NON_INTERACTIVE); }, false},
      {"BasicAuthHeaderMode", [](IConnectionSettingsInternal* s) { return s->put_BasicAuthHeaderMode(HEADER_MODE_ONCE); }, false},
      {"UseInstanceCache", [](IConnectionSettingsInternal* s) { return s->put_UseInstanceCache(VARIANT_TRUE); }, false},
  };
  // New objects for every case keep a cookie or mark of one setter from influencing the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setter);
    // The cookie first: the setter clears it, or keeps it.
    CComPtr<IConnectionSettingsInternal> cookieFirst = MakeSettings();
    ASSERT_EQ(cookieFirst->SetCookie(Bstr(u"id=1")), S_OK);
    ASSERT_EQ(c.call(cookieFirst), S_OK);
    // A kept cookie must also be unchanged, so its text is compared and not just its presence.
    EXPECT_EQ(Cookie(cookieFirst), c.clears ? u"<no cookie>" : u"id=1");
    // The setter first: the cookie set after it stays.
    CComPtr<IConnectionSettingsInternal> setterFirst = MakeSettings();
    ASSERT_EQ(c.call(setterFirst), S_OK);
    ASSERT_EQ(setterFirst->SetCookie(Bstr(u"id=2")), S_OK);
    // Clearing happens once, at the moment of the setter call; credentials that are already stored
    // do not stop a later cookie from being kept.
    EXPECT_EQ(Cookie(setterFirst), u"id=2");
  }
}

// ---- CloneTo ----

TEST_F(SettingsTest, CloneCopiesEveryValueAndMarkAndStaysIndependent) {
  // Gives every value a distinct content, so that two values swapped by the copy would show up in
  // the text below.
  ASSERT_EQ(settings_->SetProxy(Bstr(u"proxy.example"), 3128), S_OK);
  ASSERT_EQ(settings_->SetProxyCredentials(Bstr(u"pl"), Bstr(u"pp")), S_OK);
  ASSERT_EQ(settings_->SetWebServerCredentials(Bstr(u"wl"), Bstr(u"wp")), S_OK);
  ASSERT_EQ(settings_->SetCurrentCertificateKeys(CComVariant(u"sn"), CComVariant(u"iss")), S_OK);
  ASSERT_EQ(settings_->put_ClientCert(CComVariant(u"cert")), S_OK);
  // Placed after the credential and certificate setters, which would clear it; the setters that
  // follow leave it alone. The embedded zero checks that the copy goes by length.
  ASSERT_EQ(settings_->SetCookie(Bstr(std::u16string(u"c\0k", 3))), S_OK);
  ASSERT_EQ(settings_->put_ExecutionMode(EXECUTION_MODE_NON_INTERACTIVE), S_OK);
  ASSERT_EQ(settings_->put_BasicAuthHeaderMode(HEADER_MODE_ONCE), S_OK);
  ASSERT_EQ(settings_->put_UseInstanceCache(VARIANT_TRUE), S_OK);

  // Everything an object hands out, as one text.
  auto state = [](IConnectionSettingsInternal* s) {
    std::u16string out;
    // Writes the text for S_OK, "<unset>" for S_FALSE and "<failed>" for anything else, each
    // closed by "|". The text is dropped unless the call succeeded, because a and b are reused and
    // may still hold the previous getter's strings.
    auto add = [&](HRESULT hr, const std::u16string& text) {
      out += hr == S_OK ? text : u"<" + std::u16string(hr == S_FALSE ? u"unset" : u"failed") + u">";
      out += u"|";
    };
    OutBstr a;
    OutBstr b;
    LONG port = 0;
    // The getter runs in its own statement before add. As an argument of the same call it might be
    // evaluated after a.Text(), which would then read the old value.
    HRESULT hr = s->GetProxy(&a, &port);
    add(hr, a.Text() + u":" + KxFromUtf8(std::to_string(port)));
    hr = s->GetProxyCredentials(&a, &b);
    add(hr, a.Text() + u"/" + b.Text());
    hr = s->GetWebServerCredentials(&a, &b);
    add(hr, a.Text() + u"/" + b.Text());
    // Cookie() already turns a missing cookie into "<no cookie>", so the result is passed as S_OK
    // and that text appears instead of "<unset>".
    add(S_OK, Cookie(s));
    CComVariant serial;
    CComVariant issuer;
    hr = s->GetCurrentCertificateKeys(&serial, &issuer);
    add(hr, kxtest::VariantText(serial) + u"/" + kxtest::VariantText(issuer));
    CComVariant certificate;
    hr = s->get_ClientCert(&certificate);
    add(hr, kxtest::VariantText(certificate));
    KxAPI_EXECUTION_MODES mode{};
    hr = s->get_ExecutionMode(&mode);
    add(hr, KxFromUtf8(std::to_string(mode)));
    KxAPI_BASIC_AUTH_HEADER_MODES header{};
    hr = s->get_BasicAuthHeaderMode(&header);
    add(hr, KxFromUtf8(std::to_string(header)));
    // This flag has no mark, so even a new object gives "no cache" and not "<unset>".
    VARIANT_BOOL cache = VARIANT_FALSE;
    hr = s->get_UseInstanceCache(&cache);
    add(hr, cache ? u"cache" : u"no cache");
    return out;
  };
  const std::u16string source = state(settings_);
  // The modes appear as numbers: 2 is EXECUTION_MODE_NON_INTERACTIVE and 1 is HEADER_MODE_ONCE.
  // Comparing with a literal first makes sure that the clone is not measured against a state that
  // was itself incomplete.
  EXPECT_EQ(source, u"proxy.example:3128|pl/pp|wl/wp|" + std::u16string(u"c\0k", 3) + u"|sn/iss|cert|2|1|cache|");

  CComPtr<IConnectionSettings> cloned;
  ASSERT_EQ(settings_->CloneTo(&cloned), S_OK);
  ASSERT_TRUE(cloned);
  // The two pointers have different interface types and are brought to IUnknown to be compared.
  EXPECT_NE(static_cast<IUnknown*>(cloned.p), static_cast<IUnknown*>(settings_.p));
  // CloneTo hands out the public interface; reading credentials and cookie takes the internal one.
  CComPtr<IConnectionSettingsInternal> clone;
  ASSERT_EQ(cloned.QueryInterface(&clone), S_OK);
  EXPECT_EQ(state(clone), source);

  // Changes four values of the clone and leaves the others, so that the next check shows both what
  // changed and what stayed.
  ASSERT_EQ(clone->SetProxy(Bstr(u"other"), 1), S_OK);
  ASSERT_EQ(clone->SetWebServerCredentials(Bstr(u"x"), Bstr(u"y")), S_OK);  // clears the clone's cookie
  ASSERT_EQ(clone->put_ExecutionMode(EXECUTION_MODE_INTERACTIVE), S_OK);
  ASSERT_EQ(clone->put_UseInstanceCache(VARIANT_FALSE), S_OK);
  // Proxy, web credentials, mode (now 1) and cache are new, and the cookie went with the
  // credentials. Proxy credentials, certificate values and header mode are still those copied from
  // the source.
  EXPECT_EQ(state(clone), u"other:1|pl/pp|x/y|<no cookie>|sn/iss|cert|1|1|no cache|");
  // The source keeps its cookie too: clearing it in the clone must not reach back.
  EXPECT_EQ(state(settings_), source);

  // The clone of a new object has no marks either; the caller holds its one reference.
  CComPtr<IConnectionSettingsInternal> fresh = MakeSettings();
  // A raw pointer, so that the result of the final Release can be checked.
  IConnectionSettings* blank = nullptr;
  ASSERT_EQ(fresh->CloneTo(&blank), S_OK);
  CComPtr<IConnectionSettingsInternal> blankInternal;
  ASSERT_EQ(blank->QueryInterface(IID_IConnectionSettingsInternal, reinterpret_cast<void**>(&blankInternal)), S_OK);
  EXPECT_EQ(state(blankInternal), u"<unset>|<unset>|<unset>|<no cookie>|<unset>|<unset>|<unset>|<unset>|no cache|");
  // Released first, because this reference would otherwise keep the count below from reaching
  // zero.
  blankInternal.Release();
  EXPECT_EQ(blank->Release(), 0u);
}

// ---- Composition ----

TEST_F(SettingsTest, MapErrorInformationAndLateBindingFollowTheClassDescription) {
  // The interfaces in the order the class's map must list them; the loop compares entry by entry,
  // so a reordered map fails as well as an incomplete one.
  const IID order[] = {IID_IConnectionSettings, IID_IConnectionSettingsInternal, IID_IDispatch,
                       IID_ISupportErrorInfo};
  const KxComMapEntry* entries = CConnectionSettings::_GetEntries();
  CComPtr<IUnknown> identity;
  ASSERT_EQ(settings_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  for (size_t i = 0; i < std::size(order); ++i) {
    ASSERT_NE(entries[i].query, nullptr);
    EXPECT_EQ(entries[i].iid, order[i]) << i;
    CComPtr<IUnknown> part;
    ASSERT_EQ(settings_->QueryInterface(order[i], reinterpret_cast<void**>(&part)), S_OK);
    CComPtr<IUnknown> again;
    // COM requires that asking any interface of an object for IUnknown gives the same pointer,
    // which is how clients tell whether two interfaces belong to one object.
    ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again.p, identity.p);
  }
  // An entry without a query function ends the map. Finding it at index 4, right after the four
  // expected entries, shows that the map holds no further interface.
  EXPECT_EQ(entries[std::size(order)].query, nullptr);

  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(settings_.QueryInterface(&support), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IConnectionSettings), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IConnectionSettingsInternal), S_OK);
  // Rich error information is promised for the two settings interfaces and not for IDispatch,
  // although the object implements it.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

  // IDispatch is the internal interface's: its own members and its base's are reached by name.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(settings_.QueryInterface(&dispatch), S_OK);
  // Written in lower case on purpose: member names are matched without regard to case in
  // late-bound calls.
  KxDispatchCall(dispatch, u"setcookie", DISPATCH_METHOD, {_variant_t(u"k=v")});
  KxDispatchCall(dispatch, u"UseInstanceCache", DISPATCH_PROPERTYPUT, {_variant_t(true)});
  const _variant_t cache = KxDispatchCall(dispatch, u"UseInstanceCache", DISPATCH_PROPERTYGET);
  EXPECT_EQ(kxtest::VariantText(cache), u"true");
  // The cookie set by name is read through the interface directly, so both ways reach the same
  // stored value.
  EXPECT_EQ(Cookie(settings_), u"k=v");

  const KxClassRegistration* registration = CConnectionSettings::KxRegistration();
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(std::u16string(registration->progId), u"Brisquet80.ConnectionSettings.1");
  EXPECT_EQ(std::u16string(registration->versionIndependentProgId), u"Brisquet80.ConnectionSettings");
  EXPECT_EQ(std::u16string(registration->description), u"ConnectionSettings Class");
  // Null means that no threading model is written at registration; a value here would change the
  // apartment in which COM creates the object.
  EXPECT_EQ(registration->threadingModel, nullptr);
  EXPECT_FALSE(registration->programmable);
  EXPECT_EQ(CConnectionSettings::GetObjectCLSID(), CLSID_ConnectionSettings);
}

using Outer = kxtest::FakeOuter;

TEST(ConnectionSettingsAggregation, AnAggregatedObjectAnswersForItsOuterObject) {
  CComPtr<Outer> outer = kxtest::MakeFake<Outer>();
  CComPtr<IUnknown> outerIdentity;
  ASSERT_EQ(outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outerIdentity)), S_OK);
  CComPtr<IUnknown> inner;
  // With an outer object the creator is asked for IUnknown, as COM's aggregation rules demand: the
  // owner needs the inner object's own IUnknown to control its lifetime.
  ASSERT_EQ(CConnectionSettings::_CreatorClass::CreateInstance(outerIdentity, IID_IUnknown,
                                                               reinterpret_cast<void**>(&inner)),
            S_OK);
  ASSERT_TRUE(inner);
  // The inner IUnknown must stay distinct from the outer one; were they the same, the owner could
  // not reach or release the inner object separately.
  EXPECT_NE(inner.p, outerIdentity.p);
  CComPtr<IConnectionSettingsInternal> settings;
  ASSERT_EQ(inner->QueryInterface(IID_IConnectionSettingsInternal, reinterpret_cast<void**>(&settings)), S_OK);
  // Its interfaces give the outer object's identity and work as the plain object's do.
  CComPtr<IUnknown> identity;
  ASSERT_EQ(settings->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity.p, outerIdentity.p);
  ASSERT_EQ(settings->SetCookie(Bstr(u"a=b")), S_OK);
  EXPECT_EQ(Cookie(settings), u"a=b");
  // The rule that credentials clear the cookie has to hold in the aggregated form of the class as
  // well.
  ASSERT_EQ(settings->SetProxyCredentials(Bstr(u"u"), Bstr(u"p")), S_OK);
  EXPECT_EQ(Cookie(settings), u"<no cookie>");
}

// ---- Threads ----

// A client changes the object on one thread while the connection reads it on others: every pair
// read belongs to one write, and copies never see a text being replaced.
TEST_F(SettingsTest, ReadersOnOtherThreadsSeeWholeWrites) {
  constexpr int kWrites = 4000;
  // Set by the writer and polled by both readers. The counters are atomic too, because two readers
  // add to them at once.
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  std::atomic<int> reads{0};
  std::thread writer([&] {
    for (int i = 0; i < kWrites; ++i) {
      // Texts of changing lengths, so that a torn read shows.
      const std::u16string text(static_cast<size_t>(1 + i % 37), static_cast<char16_t>(u'a' + i % 26));
      // Login and password get the same text, so a reader that sees them differ has caught half of
      // a write. For i = 38 the length is 1 + 38 % 37 = 2 and the letter 'a' + 12, which gives
      // "mm".
      EXPECT_EQ(settings_->SetWebServerCredentials(Bstr(text), Bstr(text)), S_OK);
      // The port repeats the length of the address, 2 for "mm", which lets a reader check this
      // pair without knowing which write it met.
      EXPECT_EQ(settings_->SetProxy(Bstr(text), static_cast<LONG>(text.size())), S_OK);
      EXPECT_EQ(settings_->SetCookie(Bstr(text)), S_OK);
    }
    // Set after the last write; a reader finishes the round it is in and then stops.
    done = true;
  });
  auto reader = [&] {
    while (!done) {
      OutBstr login;
      OutBstr password;
      // Before the first write the getter answers S_FALSE, and there is no pair to compare.
      if (settings_->GetWebServerCredentials(&login, &password) == S_OK && login.Text() != password.Text())
        ++mismatches;
      OutBstr url;
      LONG port = 0;
      if (settings_->GetProxy(&url, &port) == S_OK && static_cast<LONG>(url.Text().size()) != port) ++mismatches;
      CComPtr<IConnectionSettings> clone;
      // The clone belongs to this reader alone, so no write can touch it later. A mismatched pair
      // in it would mean that CloneTo itself copied in the middle of a write.
      if (settings_->CloneTo(&clone) == S_OK) {
        CComPtr<IConnectionSettingsInternal> copy;
        if (FAILED(clone.QueryInterface(&copy)) ||
            (copy->GetWebServerCredentials(&login, &password) == S_OK && login.Text() != password.Text()))
          ++mismatches;
      }
      ++reads;
    }
  };
  std::thread first(reader);
  std::thread second(reader);
  // The writer is joined first: once it has ended, done is set and both readers are bound to leave
  // their loops.
  writer.join();
  first.join();
  second.join();
  EXPECT_EQ(mismatches, 0);
  // Zero mismatches says something only if at least one full round of reading took place.
  EXPECT_GT(reads, 0);
}

}  // namespace
