// The audit record data object as a script meets it: the built library registered into a fresh
// platform root, the class created by its ProgID (alone and aggregated) and driven by member names.
// This program does not link the object model.
#include <gtest/gtest.h>

#include <string>

#include "defects_audit.h"
#include "kx/com/activation.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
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
using kxtest::RegistryKeyExists;
using kxtest::RegistryText;

// Relative to HKEY_LOCAL_MACHINE; the checks append the names of the subkeys to it.
const std::u16string kClassKey = u"Software\\Classes\\CLSID\\{EB64EF73-64A5-48A1-8CE4-07C5487E32A6}";
// The names as a script would use them. Each one also supplies the text put into its member, such
// as "Action text" for Action.
const char16_t* const kMembers[] = {u"Action", u"EntityID", u"EntityType", u"Description"};

using AuditRecordDataActivation = ClientLibraryTest;

TEST_F(AuditRecordDataActivation, RegistrationWritesAProgrammableApartmentClass) {
  ASSERT_EQ(registerServer_(), S_OK);
  const HKEY machine = HKEY_LOCAL_MACHINE;
  // Without a value name the key's default value is read, which for a class key holds the class
  // name; only ThreadingModel is a named value.
  EXPECT_EQ(RegistryText(machine, kClassKey), u"AuditRecordData Class");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\ProgID"), u"ZeZidOde80.AuditRecordData.1");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\VersionIndependentProgID"), u"ZeZidOde80.AuditRecordData");
  EXPECT_EQ(RegistryText(machine, kClassKey + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  EXPECT_TRUE(RegistryKeyExists(machine, kClassKey + u"\\Programmable"));
  ASSERT_EQ(unregisterServer_(), S_OK);
  // The parent key is enough to check, since no subkey can exist without it.
  EXPECT_FALSE(RegistryKeyExists(machine, kClassKey));
}

// Each text starts empty and reads back as put, independently of the others.
TEST_F(AuditRecordDataActivation, ScriptPutsAndReadsTheFourTextsAloneOrAggregated) {
  ASSERT_EQ(registerServer_(), S_OK);
  CLSID clsid{};
  // The lookup goes through the version-independent ProgID, which has to lead to the class id that
  // the header declares.
  ASSERT_EQ(CLSIDFromProgID(u"ZeZidOde80.AuditRecordData", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_AuditRecordData);

  CComPtr<IDispatch> data;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&data)),
            S_OK);
  // Three separate loops, so that every text is read before the first put and every put is done
  // before the first read back. If the put of EntityID landed in Action, Action would read
  // "EntityID text" in the last loop.
  for (const char16_t* member : kMembers)
    EXPECT_EQ(kxtest::BstrText(KxDispatchCall(data, member, DISPATCH_PROPERTYGET)), u"") << KxToUtf8(member);
  for (const char16_t* member : kMembers)
    KxDispatchCall(data, member, DISPATCH_PROPERTYPUT, {_variant_t((std::u16string(member) + u" text").c_str())});
  for (const char16_t* member : kMembers) {
    EXPECT_EQ(kxtest::BstrText(KxDispatchCall(data, member, DISPATCH_PROPERTYGET)), std::u16string(member) + u" text")
        << KxToUtf8(member);
  }
  CComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(data->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&errors)), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(KxIidOf<IAuditRecordData>()), S_OK);
  // S_FALSE is the answer for an interface whose errors the object does not describe; only its own
  // interface gets S_OK.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  data.Release();

  // Aggregated: the inner object's interface answers for the outer object.
  CComPtr<kxtest::FakeOuter> outer = kxtest::MakeFake<kxtest::FakeOuter>();
  // COM wants the outer object's identity pointer here, and the class must then be created through
  // IID_IUnknown, since that pointer alone controls the inner object's lifetime.
  CComPtr<IUnknown> outerIdentity;
  ASSERT_EQ(outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&outerIdentity)), S_OK);
  CComPtr<IUnknown> inner;
  ASSERT_EQ(CoCreateInstance(clsid, outerIdentity, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&inner)),
            S_OK);
  CComPtr<IAuditRecordData> part;
  ASSERT_EQ(inner->QueryInterface(KxIidOf<IAuditRecordData>(), reinterpret_cast<void**>(&part)), S_OK);
  CComPtr<IUnknown> identity;
  ASSERT_EQ(part->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
  // The inner object passes a query for IUnknown on to the outer one, so both pointers must be the
  // same.
  EXPECT_EQ(identity.p, outerIdentity.p);
  ASSERT_EQ(part->put_Action(CComBSTR(u"CA_login")), S_OK);
  BSTR action = nullptr;
  ASSERT_EQ(part->get_Action(&action), S_OK);
  EXPECT_EQ(kxtest::TakeText(action), u"CA_login");
  EXPECT_EQ(part->get_Description(nullptr), E_POINTER);
  // The references of `part` and `identity` are counted by the outer object, and `inner` alone
  // keeps the inner one alive. Releasing `inner` first would leave `part` pointing at a destroyed
  // object.
  part.Release();
  identity.Release();
  inner.Release();
  ASSERT_EQ(unregisterServer_(), S_OK);
}

}  // namespace
