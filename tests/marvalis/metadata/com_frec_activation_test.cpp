// The field-record class as a script meets it: the built library registered into a fresh platform
// root, the class created by its ProgID (alone and aggregated) and driven by member names only.
// This program does not link the object model.
#include <gtest/gtest.h>

#include <string>

#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/com/module.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/registry.h"
#include "metadata_field_record.h"
#include "support/client_library.h"
#include "support/com_text.h"
#include "support/fake_object.h"
#include "support/registry_text.h"

namespace {

using kx::test::ClientLibrary;
using kx::test::ClientLibraryTest;
using kxtest::RegistryKeyExists;
using kxtest::RegistryText;

// Namespace-scope strings initialise top to bottom, so this prefix has to stay above the class key
// built from it.
const std::u16string kClasses = u"Software\\Classes\\";
const std::u16string kClassKey = kClasses + u"CLSID\\{B2F590F7-BD30-45DD-90B7-F243D7E8B210}";

using ComFrecActivation = ClientLibraryTest;

TEST_F(ComFrecActivation, RegistrationWritesAProgrammableClassWithoutThreadingModel) {
  // ASSERT ends the test here on failure, so the registry checks below never run against a class
  // that was not registered.
  ASSERT_EQ(registerServer_(), S_OK);
  const HKEY machine = HKEY_LOCAL_MACHINE;
  EXPECT_EQ(RegistryText(machine, kClassKey), u"ComFrec Class");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\ProgID"), u"Brisquet80.ComFrec.1");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\VersionIndependentProgID"), u"Brisquet80.ComFrec");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\InprocServer32"), ClientLibrary::kPath);
  // An absent value reads back as "<missing>". COM treats an in-process class without
  // ThreadingModel as one for the main single-threaded apartment.
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\InprocServer32", u"ThreadingModel"), u"<missing>");
  EXPECT_TRUE(RegistryKeyExists(machine, kClassKey + u"\\Programmable"));
  ASSERT_EQ(unregisterServer_(), S_OK);
  EXPECT_FALSE(RegistryKeyExists(machine, kClassKey));
}

TEST_F(ComFrecActivation, ScriptReadsARecordByNameAloneOrAggregated) {
  ASSERT_EQ(registerServer_(), S_OK);
  CLSID clsid{};
  // The lookup goes through the registry, so it works only after registration; it uses the ProgID
  // without the ".1" suffix.
  ASSERT_EQ(CLSIDFromProgID(u"Brisquet80.ComFrec", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_ComFrec);

  // A raw pointer, so that the count returned by the last Release can be checked below.
  IDispatch* frec = nullptr;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&frec)),
            S_OK);
  // Two brace-delimited records separated by CRLF. The first is well formed; in the second, "B"
  // has no colon and value, which makes the second ReadRecord fail.
  KxDispatchCall(frec, u"Open", DISPATCH_METHOD, {_variant_t(u"{NAME:first,Count:2}\r\n{A:1,B}")});
  _variant_t read = KxDispatchCall(frec, u"ReadRecord", DISPATCH_PROPERTYGET);
  EXPECT_EQ(read.vt, VT_BOOL);
  EXPECT_EQ(read.boolVal, VARIANT_TRUE);
  // The field was written as "NAME" and is asked for as "name", so this also checks that the
  // lookup ignores case.
  _variant_t value = KxDispatchCall(frec, u"value", DISPATCH_PROPERTYGET, {_variant_t(u"name")});
  EXPECT_EQ(kxtest::BstrText(value), u"first");
  // A corrupted record reaches the script as an exception with the object's text.
  try {
    KxDispatchCall(frec, u"ReadRecord", DISPATCH_PROPERTYGET);
    // Reached only if the call does not throw; without it a silent success would pass the test.
    ADD_FAILURE() << "the corrupted record was read";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), static_cast<HRESULT>(0x8004139Cu));
    EXPECT_EQ(KxToUtf8(std::u16string(static_cast<const char16_t*>(error.Description()))),
              "The data in the Frec is corrupted , most likely invalid data was inserted in the open operation");
  }
  EXPECT_EQ(frec->Release(), 0u);

  // Aggregated: the inner object's interface answers for the outer object.
  CComPtr<kxtest::FakeOuter> outer = kxtest::MakeFake<kxtest::FakeOuter>();
  CComPtr<IUnknown> outerIdentity;
  ASSERT_EQ(outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outerIdentity)), S_OK);
  CComPtr<IUnknown> inner;
  // COM requires an aggregated object to be created through IID_IUnknown. The pointer returned is
  // the inner object's own IUnknown, which does not delegate to the outer one.
  ASSERT_EQ(CoCreateInstance(clsid, outerIdentity, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&inner)),
            S_OK);
  CComPtr<IComFrec> part;
  ASSERT_EQ(inner->QueryInterface(KxIidOf<IComFrec>(), reinterpret_cast<void**>(&part)), S_OK);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // Any other interface of the inner object delegates its IUnknown calls, so asking it for
  // identity must give the outer pointer.
  EXPECT_EQ(identity.p, outerIdentity.p);
  EXPECT_EQ(part->AddItem(CComBSTR(u"A"), CComBSTR(u"1")), S_OK);
  LONG count = 0;
  EXPECT_EQ(part->get_NumberOfAttributes(&count), S_OK);
  EXPECT_EQ(count, 1);
  // The order matters: inner holds the reference that keeps the aggregated object alive, so it
  // goes last. All must be released by hand, since the smart pointers would otherwise hold the
  // object past the unload check.
  part.Release();
  identity.Release();
  inner.Release();
  EXPECT_EQ(canUnload_(), S_OK);
  EXPECT_EQ(unregisterServer_(), S_OK);
}

}  // namespace
