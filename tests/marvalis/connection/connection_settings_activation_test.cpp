// The connection settings class as a client meets it: the built library registered into a fresh
// platform root, the class created through activation by its ProgID (alone and aggregated) and
// called by member names, and its registry entries removed again. This program does not link the
// object model.
#include <gtest/gtest.h>

#include <string>

#include "connection_settings_object.h"
#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/com/module.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/registry.h"
#include "support/client_library.h"
#include "support/com_text.h"
#include "support/fake_object.h"
#include "support/registry_text.h"

namespace {

using kx::test::ClientLibrary;
using kx::test::ClientLibraryTest;
using kxtest::GuidText;
using kxtest::RegistryKeyExists;
using kxtest::RegistryText;

// The keys below are built from this string when the program starts, so it has to stay defined
// above them.
const std::u16string kClasses = u"Software\\Classes\\";
const std::u16string kClassKey = kClasses + u"CLSID\\{6AC3694C-553B-4B2E-91C6-B97536B35B2B}";
// Another class of the same library, checked to show that registering and unregistering work on
// the library as a whole.
const std::u16string kUtilsClassKey = kClasses + u"CLSID\\{977FEB6A-82DF-4F53-ADA2-F722F7E07D23}";

using Outer = kxtest::FakeOuter;

using ConnectionSettingsActivation = ClientLibraryTest;

TEST_F(ConnectionSettingsActivation, RegistrationWritesTheClassWithoutThreadingModelOrProgrammableAndRemovesIt) {
  ASSERT_EQ(registerServer_(), S_OK);
  const HKEY machine = HKEY_LOCAL_MACHINE;
  EXPECT_EQ(RegistryText(machine, kClassKey), u"ConnectionSettings Class");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\ProgID"), u"Brisquet80.ConnectionSettings.1");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\VersionIndependentProgID"), u"Brisquet80.ConnectionSettings");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\InprocServer32"), ClientLibrary::kPath);
  // The key exists but has no such value, which the helper reports as "<missing>"; an empty value
  // would read differently.
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\InprocServer32", u"ThreadingModel"), u"<missing>");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\TypeLib"), u"{F645BD06-E1B4-4E6A-82FB-E97D027FD456}");
  EXPECT_FALSE(RegistryKeyExists(machine, kClassKey + u"\\Programmable"));
  // The versioned and the version-independent ProgID both lead straight to the class. The CurVer
  // entry checked after the loop belongs to the version-independent one and names the versioned
  // one.
  for (const char16_t* progId : {u"Brisquet80.ConnectionSettings.1", u"Brisquet80.ConnectionSettings"}) {
    EXPECT_EQ(RegistryText(machine, kClasses + progId), u"ConnectionSettings Class") << KxToUtf8(progId);
    EXPECT_EQ(RegistryText(machine, kClasses + progId + u"\\CLSID"), GuidText(CLSID_ConnectionSettings));
  }
  EXPECT_EQ(RegistryText(machine, kClasses + u"Brisquet80.ConnectionSettings\\CurVer"),
            u"Brisquet80.ConnectionSettings.1");
  // Beside the classes registered before it.
  EXPECT_EQ(RegistryText(machine, kUtilsClassKey), u"KxUtils Class");

  ASSERT_EQ(unregisterServer_(), S_OK);
  EXPECT_FALSE(RegistryKeyExists(machine, kClassKey));
  EXPECT_FALSE(RegistryKeyExists(machine, kClasses + u"Brisquet80.ConnectionSettings"));
  EXPECT_FALSE(RegistryKeyExists(machine, kClasses + u"Brisquet80.ConnectionSettings.1"));
  EXPECT_FALSE(RegistryKeyExists(machine, kUtilsClassKey));
  // With the keys gone, the lookup by name has to fail as well; which error it gives is left open.
  CLSID none{};
  EXPECT_NE(CLSIDFromProgID(u"Brisquet80.ConnectionSettings", &none), S_OK);
}

TEST_F(ConnectionSettingsActivation, ScriptCreatesTheClassByProgIdAloneOrAggregated) {
  ASSERT_EQ(registerServer_(), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"Brisquet80.ConnectionSettings", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_ConnectionSettings);

  // A raw pointer, so that the count returned by the last Release can be checked below.
  IDispatch* settings = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&settings)),
            S_OK);
  EXPECT_EQ(canUnload_(), S_FALSE);  // a live object holds the module
  KxDispatchCall(settings, u"SetCookie", DISPATCH_METHOD, {_variant_t(u"id=7")});
  BSTR cookie = nullptr;
  // GetCookie writes through a by-reference string. The variant holds the address of cookie, and
  // copying it into a _variant_t copies that address, so the text arrives in the local variable.
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_BSTR | VT_BYREF;
  out.pbstrVal = &cookie;
  KxDispatchCall(settings, u"GetCookie", DISPATCH_METHOD, {_variant_t(out)});
  EXPECT_EQ(kxtest::TakeText(cookie, kxtest::kNull), u"id=7");
  // Zero shows that neither late-bound call kept a reference; with the object gone the module may
  // unload again.
  EXPECT_EQ(settings->Release(), 0u);
  EXPECT_EQ(canUnload_(), S_OK);

  // Aggregated: only for IUnknown; the inner object's interfaces answer for the outer object.
  CComPtr<Outer> outer = kxtest::MakeFake<Outer>();
  CComPtr<IUnknown> outerIdentity;
  ASSERT_EQ(outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outerIdentity)), S_OK);
  // Starts at a non-null marker, so the null expected after the refusal proves that the output was
  // cleared.
  IConnectionSettings* refused = reinterpret_cast<IConnectionSettings*>(0x1);
  EXPECT_EQ(CoCreateInstance(clsid, outerIdentity, CLSCTX_INPROC_SERVER, IID_IConnectionSettings,
                             reinterpret_cast<void**>(&refused)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
  // This is the inner object's own IUnknown, which controls its lifetime. Interfaces obtained
  // through it pass their identity and reference counts on to the outer object.
  CComPtr<IUnknown> inner;
  ASSERT_EQ(CoCreateInstance(clsid, outerIdentity, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&inner)),
            S_OK);
  CComPtr<IConnectionSettings> part;
  ASSERT_EQ(inner->QueryInterface(IID_IConnectionSettings, reinterpret_cast<void**>(&part)), S_OK);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  EXPECT_EQ(identity.p, outerIdentity.p);
  EXPECT_EQ(part->SetProxy(nullptr, 8080), S_OK);
  // The inner pointer goes last: releasing it destroys the object that part points into. The outer
  // object is still alive at the check below, but it belongs to this program and does not hold the
  // library.
  part.Release();
  identity.Release();
  inner.Release();
  EXPECT_EQ(canUnload_(), S_OK);
  EXPECT_EQ(unregisterServer_(), S_OK);
}

}  // namespace
