// The transport's library as its installer and its clients see it: registration into a fresh
// platform root (machine-wide and per user), unregistration, and activation of both classes by
// class id and ProgID through the platform. This program does not link the transport.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ferrant_api.h"
#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/com/module.h"
#include "kx/com/ocidl.h"
#include "kx/files.h"
#include "kx/module.h"
#include "registry_reading.h"
#include "support/build_file.h"

namespace {

using kxtest::ReadRegistryText;
using kxtest::RegistryKeyExists;

// The library is loaded by hand from the platform's drive, its registration exports are called,
// and the registry is read back or the classes are activated. kClasses and KeysOf make up one
// table of expected entries, which ExpectKeys and ExpectNoKeys walk under a given root and prefix.
// Registration has to come before activation, since CLSIDFromProgID and CoCreateInstance find a
// class through the keys it wrote. The activation tests register per user, and the fixture keeps
// the library loaded until a test is over.
struct ClassCase {
  const char16_t* name;
  const char16_t* classId;
  const char16_t* description;
};

const ClassCase kClasses[] = {
    {u"JWebRemApiLink", u"{52596835-C6ED-41A1-8713-E2F7CD2EBE8B}", u"Project server API"},
    {u"JWebDomApi", u"{EE5E24D5-B026-45F6-A4CD-FE922922B604}", u"Site administration API"},
};

// One expected registry entry, compared with the text that ReadRegistryText returns for the same
// path and name.
struct Key {
  std::u16string path;
  std::u16string value;  // "<no key>": must not exist
  // Null stands for the key's default value; of the entries below only ThreadingModel is a named
  // value.
  const char16_t* name = nullptr;
};

// Every key registration writes for a class, under the classes root.
std::vector<Key> KeysOf(const ClassCase& c) {
  // For JWebDomApi this gives the ProgID FERRANT.JWebDomApi and the versioned one
  // FERRANT.JWebDomApi.9.
  const std::u16string name = c.name, id = c.classId, progId = u"FERRANT." + name, versioned = progId + u".9";
  const std::u16string classKey = u"CLSID\\" + id;
  // The last entry expects absence: the versioned ProgID has no CurVer, and ReadRegistryText
  // reports a missing key with the very text "<no key>", so ExpectKeys needs no special case.
  // ExpectNoKeys uses only the paths, and there the entry holds as well.
  return {
      {classKey, c.description},
      {classKey + u"\\InprocServer32", u"Apartment", u"ThreadingModel"},
      {classKey + u"\\ProgID", versioned},
      {classKey + u"\\VersionIndependentProgID", progId},
      {classKey + u"\\Version", u"9"},
      {progId, c.description},
      {progId + u"\\CLSID", id},
      {progId + u"\\CurVer", versioned},
      {u"KXFERRANTMP." + name, c.description},
      {u"KXFERRANTMP." + name + u"\\Clsid", id},
      {u"KXFERRANTMP." + name + u"\\CurVer", versioned},
      {versioned, c.description},
      {versioned + u"\\Clsid", id},
      {versioned + u"\\CurVer", u"<no key>"},
  };
}

// The library copied into the platform's drive and loaded from there, as the installer does.
class FerrantLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creating the directory fails if it already exists, so each test needs a platform root that
    // no earlier test has used.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Components", nullptr));
    // copy_file belongs to the host's file system and needs the translated path, while
    // LoadLibraryW takes the platform's own path.
    std::filesystem::copy_file(FERRANT_LIBRARY_PATH, KxHostPath(u"C:\\Components\\libferrant.so"));
    module_ = LoadLibraryW(u"C:\\Components\\libferrant.so");
    ASSERT_NE(module_, nullptr);
    // Checked once here because Export calls the looked-up address without testing it for null.
    for (const char* name : {"DllRegisterServer", "DllUnregisterServer", "HKCUDllRegisterServer",
                             "HKCUDllUnregisterServer"})
      ASSERT_NE(KxGetProcAddress<LPFNREGISTERSERVER>(module_, name), nullptr) << name;
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, when module_ may still be null.
    if (module_) FreeLibrary(module_);
  }
  // The four registration exports share one signature, without arguments and with an HRESULT back,
  // so a name is enough to call one.
  HRESULT Export(const char* name) { return KxGetProcAddress<LPFNREGISTERSERVER>(module_, name)(); }

  // The prefix is "Software\Classes\" under the machine's or the user's root and empty under
  // HKEY_CLASSES_ROOT, which shows the classes directly.
  void ExpectKeys(HKEY root, const std::u16string& prefix) {
    for (const ClassCase& c : kClasses)
      for (const Key& key : KeysOf(c))
        EXPECT_EQ(ReadRegistryText(root, prefix + key.path, key.name), key.value) << KxToUtf8(prefix + key.path);
  }
  // Tests for the key itself and not its value, so a key left behind empty also counts as a
  // failure.
  void ExpectNoKeys(HKEY root, const std::u16string& prefix) {
    for (const ClassCase& c : kClasses)
      for (const Key& key : KeysOf(c))
        EXPECT_FALSE(RegistryKeyExists(root, prefix + key.path)) << KxToUtf8(prefix + key.path);
  }

  HMODULE module_ = nullptr;
};

TEST_F(FerrantLibrary, MachineRegistrationWritesEveryKeyAndUnregistrationRemovesThem) {
  ASSERT_EQ(Export("DllRegisterServer"), S_OK);
  ExpectKeys(HKEY_LOCAL_MACHINE, u"Software\\Classes\\");
  ASSERT_EQ(Export("DllRegisterServer"), S_OK);  // twice: the same keys and values
  ExpectKeys(HKEY_LOCAL_MACHINE, u"Software\\Classes\\");
  // A machine registration must not spill over to the user's side; the next test checks the
  // opposite direction.
  ExpectNoKeys(HKEY_CURRENT_USER, u"Software\\Classes\\");

  ASSERT_EQ(Export("DllUnregisterServer"), S_OK);
  ExpectNoKeys(HKEY_LOCAL_MACHINE, u"Software\\Classes\\");
  for (const ClassCase& c : kClasses) {
    CLSID found{};
    // With the keys gone, the platform's own lookup has to fail too, not just the direct reading
    // of the registry.
    EXPECT_NE(CLSIDFromProgID((u"FERRANT." + std::u16string(c.name)).c_str(), &found), S_OK);
  }
}

TEST_F(FerrantLibrary, PerUserRegistrationWritesNothingForTheMachine) {
  ASSERT_EQ(Export("HKCUDllRegisterServer"), S_OK);
  ExpectKeys(HKEY_CURRENT_USER, u"Software\\Classes\\");
  ExpectNoKeys(HKEY_LOCAL_MACHINE, u"Software\\Classes\\");
  // The merged classes view shows them.
  ExpectKeys(HKEY_CLASSES_ROOT, u"");

  ASSERT_EQ(Export("HKCUDllUnregisterServer"), S_OK);
  ExpectNoKeys(HKEY_CURRENT_USER, u"Software\\Classes\\");
  // The redirection ended with the export: a machine registration lands on the machine's side.
  ASSERT_EQ(Export("DllRegisterServer"), S_OK);
  // If the user redirection had outlived the export, these keys would have landed under
  // HKEY_CURRENT_USER and both checks would fail.
  ExpectKeys(HKEY_LOCAL_MACHINE, u"Software\\Classes\\");
  ExpectNoKeys(HKEY_CURRENT_USER, u"Software\\Classes\\");
}

TEST_F(FerrantLibrary, EveryProgIdOfAClassNamesItsClassId) {
  ASSERT_EQ(Export("HKCUDllRegisterServer"), S_OK);
  // The last ProgID is written in lower case because the lookup must not depend on letter case.
  const struct {
    const char16_t* progId;
    const CLSID* classId;
  } cases[] = {
      {u"FERRANT.JWebRemApiLink", &CLSID_JWebRemApiLink}, {u"FERRANT.JWebRemApiLink.9", &CLSID_JWebRemApiLink},
      {u"KXFERRANTMP.JWebRemApiLink", &CLSID_JWebRemApiLink}, {u"FERRANT.JWebDomApi", &CLSID_JWebDomApi},
      {u"FERRANT.JWebDomApi.9", &CLSID_JWebDomApi},          {u"kxferrantmp.jwebdomapi", &CLSID_JWebDomApi},
  };
  for (const auto& c : cases) {
    CLSID found{};
    ASSERT_EQ(CLSIDFromProgID(c.progId, &found), S_OK) << KxToUtf8(c.progId);
    EXPECT_EQ(found, *c.classId) << KxToUtf8(c.progId);
  }
}

TEST_F(FerrantLibrary, TheProjectApiIsCreatedByClassIdWithTwoMethodTables) {
  ASSERT_EQ(Export("HKCUDllRegisterServer"), S_OK);
  // DllCanUnloadNow answers S_FALSE while the library still has live objects and S_OK when it has
  // none, which makes it a leak check for this test.
  auto canUnload = KxGetProcAddress<LPFNCANUNLOADNOW>(module_, "DllCanUnloadNow");
  ASSERT_NE(canUnload, nullptr);

  CComPtr<IKxServerApi4> api;
  ASSERT_EQ(CoCreateInstance(CLSID_JWebRemApiLink, nullptr, CLSCTX_INPROC_SERVER, IID_IKxServerApi4,
                             reinterpret_cast<void**>(&api)),
            S_OK);
  ASSERT_TRUE(api);
  // The answer comes from the library loaded as module_, so this also shows that activation used
  // that copy and not a second one.
  EXPECT_EQ(canUnload(), S_FALSE);

  CComPtr<IKxServerApi> first;
  CComPtr<IKxServerApi2> second;
  CComPtr<IQuillonAuthorization> authorization;
  CComPtr<IConnectionPointContainer> points;
  ASSERT_EQ(api->QueryInterface(IID_IKxServerApi, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(api->QueryInterface(IID_IKxServerApi2, reinterpret_cast<void**>(&second)), S_OK);
  ASSERT_EQ(api->QueryInterface(IID_IQuillonAuthorization, reinterpret_cast<void**>(&authorization)), S_OK);
  ASSERT_EQ(api->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)), S_OK);
  // The newer interfaces share one table; the first interface has its own.
  EXPECT_EQ(static_cast<void*>(second.get()), static_cast<void*>(api.get()));
  // Two different addresses are expected for one object, so a pointer comparison between
  // interfaces says nothing about identity.
  EXPECT_NE(static_cast<void*>(first.get()), static_cast<void*>(api.get()));
  CComPtr<IUnknown> identityA, identityB;
  ASSERT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityA)), S_OK);
  ASSERT_EQ(authorization->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identityB)), S_OK);
  // COM identity: asked for IUnknown, an object gives the same pointer whichever interface the
  // question goes through, even across its two tables.
  EXPECT_EQ(identityA.get(), identityB.get());
  CComPtr<IConnectionPoint> point;
  EXPECT_EQ(points->FindConnectionPoint(IID_IKxProgressNotify, &point), S_OK);

  // Both tables answer: before the handshake a server function is refused.
  BSTR out = nullptr;
  // out starts as null and stays null after the refusal, so there is no string to free.
  EXPECT_EQ(first->GetKxParam(nullptr, &out), E_UNEXPECTED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(api->GetKxParam(nullptr, &out), E_UNEXPECTED);

  // Each of these pointers holds a reference, and one left over would keep the object alive and
  // the answer below at S_FALSE.
  first = nullptr;
  second = nullptr;
  authorization = nullptr;
  points = nullptr;
  point = nullptr;
  identityA = nullptr;
  identityB = nullptr;
  api = nullptr;
  EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(FerrantLibrary, TheSiteApiIsCreatedByProgIdAndCalledByName) {
  ASSERT_EQ(Export("HKCUDllRegisterServer"), S_OK);
  CLSID classId{};
  ASSERT_EQ(CLSIDFromProgID(u"FERRANT.JWebDomApi", &classId), S_OK);
  // Asks for IDispatch alone, as a scripting client would, which knows the members by name only.
  CComPtr<IDispatch> api;
  ASSERT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&api)),
            S_OK);
  const struct {
    const char16_t* name;
    DISPID id;
  } cases[] = {{u"DSApi_Connect", 22}, {u"getdomainslist", 46}, {u"DiscoverMailSettings", 1017}, {u"SETCOOKIE", 1007}};
  for (const auto& c : cases) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = 0;
    ASSERT_EQ(api->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << KxToUtf8(c.name);
    EXPECT_EQ(id, c.id) << KxToUtf8(c.name);
  }
  CComPtr<IDomApi4> typed;
  EXPECT_EQ(api->QueryInterface(IID_IDomApi4, reinterpret_cast<void**>(&typed)), S_OK);
  CComPtr<IKxServerApi> other;
  // The site class is not a project API: a client asking for the project's interface has to get
  // E_NOINTERFACE.
  EXPECT_EQ(api->QueryInterface(IID_IKxServerApi, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
}

TEST_F(FerrantLibrary, AnUnknownClassIdIsNotAvailable) {
  auto getClassObject = KxGetProcAddress<LPFNGETCLASSOBJECT>(module_, "DllGetClassObject");
  ASSERT_NE(getClassObject, nullptr);
  IUnknown* factory = nullptr;
  // An interface id serves as the class id here: a well-formed GUID that belongs to neither class.
  EXPECT_EQ(getClassObject(IID_IKxServerApi, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  // A refused request must leave the out pointer null, so that a caller cannot use a stale
  // factory.
  EXPECT_EQ(factory, nullptr);
  // The same export with a real class id has to succeed, so the refusal above was about the id.
  ASSERT_EQ(getClassObject(CLSID_JWebDomApi, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory arrives with a reference that belongs to the caller; it is a raw pointer, so it
  // has to be given back by hand.
  factory->Release();
}

}  // namespace
