// The connection class as a client meets it: the built library registered into a fresh platform
// root, the class created by its ProgID and driven by member names, aggregation refused, and its
// registry entries removed again. This program does not link the object model.
#include <gtest/gtest.h>

#include <string>

#include "connection_object.h"
#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/com/module.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/registry.h"
#include "support/client_library.h"
#include "support/com_text.h"
#include "support/registry_text.h"

namespace {

using kx::test::ClientLibrary;
using kx::test::ClientLibraryTest;
using kxtest::GuidText;
using kxtest::RegistryKeyExists;
using kxtest::RegistryText;

const std::u16string kClasses = u"Software\\Classes\\";
// The class id is spelled out here rather than built from CLSID_KxConnection, so the key checks
// pin the text that registration writes; the CLSID value is compared with the constant further
// down.
const std::u16string kClassKey = kClasses + u"CLSID\\{C5CBD7B2-490C-45F5-8C40-B8C3D108E6D7}";

using ConnectionActivation = ClientLibraryTest;

// Everything is read back between the two calls: the values while the class is registered, then
// the absence of its keys once it is unregistered.
TEST_F(ConnectionActivation, RegistrationWritesTheClassAndRemovesIt) {
  ASSERT_EQ(registerServer_(), S_OK);
  const HKEY machine = HKEY_LOCAL_MACHINE;
  EXPECT_EQ(RegistryText(machine, kClassKey), u"Brindle Zel Client");
  // The names point at each other: the class key holds the versioned ProgID ending in .1, and the
  // version-independent name leads back to the class through CLSID and to the versioned name
  // through CurVer.
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\ProgID"), u"ZeZidOde80.KxConnection.1");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\VersionIndependentProgID"), u"ZeZidOde80.KxConnection");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\InprocServer32"), ClientLibrary::kPath);
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\TypeLib"), u"{F645BD06-E1B4-4E6A-82FB-E97D027FD456}");
  EXPECT_TRUE(RegistryKeyExists(machine, kClassKey + u"\\Programmable"));
  EXPECT_EQ(RegistryText(machine, kClasses + u"ZeZidOde80.KxConnection\\CLSID"), GuidText(CLSID_KxConnection));
  EXPECT_EQ(RegistryText(machine, kClasses + u"ZeZidOde80.KxConnection\\CurVer"), u"ZeZidOde80.KxConnection.1");

  ASSERT_EQ(unregisterServer_(), S_OK);
  // Asks for the keys themselves, not their values, so a subkey left behind would keep its parent
  // and fail the check.
  EXPECT_FALSE(RegistryKeyExists(machine, kClassKey));
  EXPECT_FALSE(RegistryKeyExists(machine, kClasses + u"ZeZidOde80.KxConnection"));
}

TEST_F(ConnectionActivation, ScriptCreatesTheConnectionByProgIdButNeverAggregated) {
  ASSERT_EQ(registerServer_(), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"ZeZidOde80.KxConnection", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_KxConnection);

  // A raw pointer, so that the count returned by the final Release can be checked below.
  IDispatch* connection = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&connection)),
            S_OK);
  EXPECT_EQ(canUnload_(), S_FALSE);
  _variant_t connected = KxDispatchCall(connection, u"connected", DISPATCH_PROPERTYGET);
  EXPECT_EQ(connected.vt, VT_BOOL);
  EXPECT_EQ(connected.boolVal, VARIANT_FALSE);
  _variant_t nonce = KxDispatchCall(connection, u"GetNonce", DISPATCH_METHOD, {_variant_t(u"client")});
  ASSERT_EQ(nonce.vt, VT_BSTR);
  EXPECT_FALSE(kxtest::Text(nonce.bstrVal).empty());
  // A failing member comes back as an exception carrying the connection's error (1600).
  try {
    KxDispatchCall(connection, u"KeepConnection", DISPATCH_PROPERTYPUT, {_variant_t(true)});
    ADD_FAILURE() << "KeepConnection without a server succeeded";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), KX_HR(0x80040640));
  }
  // A count of 0 shows that neither the calls by name nor the failed put kept a reference, after
  // which the library may unload.
  EXPECT_EQ(connection->Release(), 0u);
  EXPECT_EQ(canUnload_(), S_OK);

  CComPtr<IDispatch> outer;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&outer)),
            S_OK);
  // Starts as a non-null marker, so the null check proves that the refused call cleared it.
  // IID_IUnknown is asked for because COM allows no other interface when an outer object is given.
  IUnknown* refused = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(CoCreateInstance(clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&refused)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
  // The outer object is itself a connection and would hold the library in memory, so it goes
  // before the unload check.
  outer = nullptr;
  EXPECT_EQ(canUnload_(), S_OK);
  EXPECT_EQ(unregisterServer_(), S_OK);
}

}  // namespace
