// Registration of a server module and activation through the registry: by class id and ProgID,
// per machine and per user, the module's unload answer, remote requests, and classes
// registered in process.
#include <gtest/gtest.h>

#include <string>

#include "support/build_file.h"
#include "support/registry_text.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/com/iclassfactory.h"
#include "kx/com/module.h"
#include "kx/errorinfo.h"
#include "kx/module.h"
#include "kx/registry.h"
#include "kx/taskmem.h"
#include "kx/codepage.h"
#include "kx/environment.h"
#include "kx/guid.h"
#include "kx/text.h"
#include "test_interfaces.h"
#include "test_server.h"

namespace {

using kxtest::GuidText;
using kxtest::RegistryKeyExists;
using kxtest::RegistryText;

// Drives a real server library through its exported registration functions and then through the
// activation calls that read what those wrote. The fixture loads the library and resolves the
// exports but registers nothing; a test that needs the registry registers first and unregisters at
// its end, so the keys do not outlive it. Creation is checked by asking the new object for a
// number that identifies its class. The last test needs no server and covers ProgID lookup and the
// initialisation count. This class id is one the server does not know.
inline constexpr CLSID CLSID_KxTestMissingClass = {0x6a1f30ff, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x50, 0, 0, 0, 0, 0xff}};

// Reads the description of the calling thread's current error object. GetErrorInfo also takes that
// object away from the thread, so a second call in a row gives an empty string. It has to run
// straight after the failing call, before another call can replace the error.
std::u16string ErrorDescription() {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string out = text ? text : u"";
  SysFreeString(text);
  return out;
}

class ServerModule : public testing::Test {
 protected:
  // Each export is checked before any test body runs, because the tests call these pointers
  // directly. The assertions end SetUp early on failure, and the test body is then skipped.
  void SetUp() override {
    std::u16string path = KxFromUtf8(KX_TEST_SERVER_PATH);
    module_ = LoadLibraryW(path.c_str());
    ASSERT_NE(module_, nullptr);
    register_ = KxGetProcAddress<LPFNREGISTERSERVER>(module_, "DllRegisterServer");
    unregister_ = KxGetProcAddress<LPFNREGISTERSERVER>(module_, "DllUnregisterServer");
    install_ = KxGetProcAddress<LPFNDLLINSTALL>(module_, "DllInstall");
    can_unload_ = KxGetProcAddress<LPFNCANUNLOADNOW>(module_, "DllCanUnloadNow");
    ASSERT_TRUE(register_ && unregister_ && install_ && can_unload_);
  }
  // Runs even when SetUp stopped early, so the handle may still be null.
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // Creates the object and returns the number its GetA reports. When creation fails the
  // expectation is recorded and -1 comes back, so the caller's comparison fails as well instead of
  // a null pointer being called.
  LONG CreateAndAsk(REFCLSID clsid, DWORD context = CLSCTX_INPROC_SERVER) {
    CComPtr<IKxTestA> a;
    HRESULT hr = CoCreateInstance(clsid, nullptr, context, IID_IKxTestA, reinterpret_cast<void**>(&a));
    EXPECT_EQ(hr, S_OK);
    LONG v = -1;
    if (a) a->GetA(&v);
    return v;
  }

  HMODULE module_ = nullptr;
  LPFNREGISTERSERVER register_ = nullptr;
  LPFNREGISTERSERVER unregister_ = nullptr;
  LPFNDLLINSTALL install_ = nullptr;
  LPFNCANUNLOADNOW can_unload_ = nullptr;
};

TEST_F(ServerModule, RegistersCreatesByClassIdAndProgIdAndUnregisters) {
  ASSERT_EQ(register_(), S_OK);
  const std::u16string key = u"CLSID\\" + GuidText(CLSID_KxTestServerThing);
  char16_t path[1024] = {};
  ASSERT_GT(GetModuleFileNameW(module_, path, 1024), 0u);
  // One expected registry value: a null name stands for the key's default value, otherwise it is
  // the named value. The path row compares with the loaded module's own file name, so registration
  // must write the place the library was really loaded from.
  struct Entry {
    std::u16string key;
    const char16_t* name;
    std::u16string expected;
  } entries[] = {
      {key, nullptr, u"KxTest ServerThing Class"},
      {key + u"\\ProgID", nullptr, u"KxTest.ServerThing.1"},
      {key + u"\\VersionIndependentProgID", nullptr, u"KxTest.ServerThing"},
      {key + u"\\InprocServer32", nullptr, path},
      {key + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {key + u"\\TypeLib", nullptr, GuidText(LIBID_KxTestServerLib)},
      {u"KxTest.ServerThing.1", nullptr, u"KxTest ServerThing Class"},
      {u"KxTest.ServerThing.1\\CLSID", nullptr, GuidText(CLSID_KxTestServerThing)},
      {u"KxTest.ServerThing\\CLSID", nullptr, GuidText(CLSID_KxTestServerThing)},
      {u"KxTest.ServerThing\\CurVer", nullptr, u"KxTest.ServerThing.1"},
  };
  for (const Entry& e : entries)
    EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, e.key, e.name), e.expected) << KxToUtf8(e.key);
  EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, key + u"\\Programmable"));
  // The singleton is not programmable; the class without registration data is not written.
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(CLSID_KxTestServerSingleton) + u"\\Programmable"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + GuidText(CLSID_KxTestServerHidden)));

  EXPECT_EQ(CreateAndAsk(CLSID_KxTestServerThing), kServerThingA);
  EXPECT_EQ(CreateAndAsk(CLSID_KxTestServerThing, CLSCTX_LOCAL_SERVER), kServerThingA);  // served in process
  // The name without a version and the versioned one must both lead to the same class id, and that
  // id must create a working object.
  for (const char16_t* progid : {u"KxTest.ServerThing", u"KxTest.ServerThing.1"}) {
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(progid, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_KxTestServerThing);
    EXPECT_EQ(CreateAndAsk(clsid), kServerThingA);
  }
  // The reverse lookup gives the versioned name. The string is allocated for the caller, who frees
  // it with CoTaskMemFree.
  LPOLESTR progid = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_KxTestServerThing, &progid), S_OK);
  EXPECT_EQ(std::u16string(progid), u"KxTest.ServerThing.1");
  CoTaskMemFree(progid);

  ASSERT_EQ(unregister_(), S_OK);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, key));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, u"KxTest.ServerThing"));
  // Unregistering removes the class's own key but must leave the shared parent, under which other
  // classes are registered.
  EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
  // Starts as a non-null value so that the check below proves the failing call itself wrote null.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(CoCreateInstance(CLSID_KxTestServerThing, nullptr, CLSCTX_INPROC_SERVER, IID_IKxTestA, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(u"KxTest.ServerThing", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(ProgIDFromCLSID(CLSID_KxTestServerThing, &progid), REGDB_E_CLASSNOTREG);
}

TEST_F(ServerModule, PerUserRegistrationWritesOnlyUnderTheUsersClasses) {
  // The text argument sends the same registration to the current user's classes. The machine hive
  // has to stay untouched, which the two negative checks below confirm.
  ASSERT_EQ(install_(TRUE, u"user"), S_OK);
  const std::u16string key = u"CLSID\\" + GuidText(CLSID_KxTestServerThing);
  EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\" + key));
  EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\KxTest.ServerThing"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\" + key));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KxTest.ServerThing"));
  // Found through the merged classes root, and the redirection is over.
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"KxTest.ServerThing", &clsid), S_OK);
  EXPECT_EQ(CreateAndAsk(clsid), kServerThingA);

  // Upper case here and lower case above: the argument is compared without regard to case, and the
  // uninstall finds the same per-user keys.
  ASSERT_EQ(install_(FALSE, u"USER"), S_OK);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\" + key));
  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_KxTestServerThing, nullptr, CLSCTX_INPROC_SERVER, IID_IKxTestA, &out), REGDB_E_CLASSNOTREG);

  // One text longer than the accepted word, one shorter and one unrelated, so neither a prefix
  // match nor a fallback to machine-wide registration would pass.
  for (const char16_t* bad : {u"users", u"use", u"machine"}) EXPECT_EQ(install_(TRUE, bad), E_INVALIDARG);
}

TEST_F(ServerModule, CanUnloadAnswersForTheModulesOwnObjects) {
  ASSERT_EQ(register_(), S_OK);
  // S_OK means that no object of the module is alive, S_FALSE that one is. The inner scopes below
  // matter, since leaving them releases the pointers and changes the answer.
  EXPECT_EQ(can_unload_(), S_OK);
  {
    CComPtr<IKxTestA> thing;
    ASSERT_EQ(CoCreateInstance(CLSID_KxTestServerThing, nullptr, CLSCTX_INPROC_SERVER, IID_IKxTestA,
                               reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(can_unload_(), S_FALSE);
  }
  EXPECT_EQ(can_unload_(), S_OK);
  {
    CComPtr<IKxTestA> first, second;
    ASSERT_EQ(CoCreateInstance(CLSID_KxTestServerSingleton, nullptr, CLSCTX_ALL, IID_IKxTestA,
                               reinterpret_cast<void**>(&first)), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_KxTestServerSingleton, nullptr, CLSCTX_ALL, IID_IKxTestA,
                               reinterpret_cast<void**>(&second)), S_OK);
    // Both creations return the same pointer, so two client references rest on one object.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(can_unload_(), S_FALSE);
    void* out = reinterpret_cast<void*>(0x1);
    // Passing an outer object asks for aggregation. A shared instance cannot belong to one outer
    // object, so the request is refused and the out pointer is cleared.
    EXPECT_EQ(CoCreateInstance(CLSID_KxTestServerSingleton, first, CLSCTX_ALL, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
  }
  // Only its factory keeps the singleton now.
  EXPECT_EQ(can_unload_(), S_OK);
  ASSERT_EQ(unregister_(), S_OK);
}

TEST_F(ServerModule, CreateInstanceExAnswersEachInterface) {
  ASSERT_EQ(register_(), S_OK);
  // Both result codes start as S_OK, so the E_NOINTERFACE expected in the second row must have
  // been written by the call. One interface found out of two gives the partial success code, which
  // SUCCEEDED would accept; callers have to look at each row.
  MULTI_QI results[2] = {{&IID_IKxTestA, nullptr, S_OK}, {&IID_IKxTestMissing, nullptr, S_OK}};
  EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerThing, nullptr, CLSCTX_SERVER, nullptr, 2, results), CO_S_NOTALLINTERFACES);
  EXPECT_EQ(results[0].hr, S_OK);
  ASSERT_NE(results[0].pItf, nullptr);
  EXPECT_EQ(results[1].hr, E_NOINTERFACE);
  EXPECT_EQ(results[1].pItf, nullptr);
  // Each interface returned in a row carries its own reference, which the caller releases.
  results[0].pItf->Release();

  // With no interface found the whole call fails instead of reporting partial success, and a count
  // of zero is an invalid argument.
  MULTI_QI none[1] = {{&IID_IKxTestMissing, nullptr, S_OK}};
  EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerThing, nullptr, CLSCTX_SERVER, nullptr, 1, none), E_NOINTERFACE);
  EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerThing, nullptr, CLSCTX_SERVER, nullptr, 0, none), E_INVALIDARG);
  ASSERT_EQ(unregister_(), S_OK);
}

TEST_F(ServerModule, RemoteRequestsAreServedOnlyByClassesRegisteredInProcess) {
  ASSERT_EQ(register_(), S_OK);
  // The structure wants a writable name, hence the cast on the literal. Its context is remote only
  // in the calls below.
  COSERVERINFO server = {0, const_cast<LPWSTR>(u"far-host"), nullptr, 0};
  MULTI_QI result = {&IID_IKxTestA, nullptr, S_OK};
  EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerThing, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &result),
            CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(result.pItf, nullptr);
  // Taken before the next activation call, which could replace the error. The description must
  // name the requested host as well as the reason.
  std::u16string description = ErrorDescription();
  EXPECT_NE(description.find(u"Remote activation is not available"), std::u16string::npos) << KxToUtf8(description);
  EXPECT_NE(description.find(u"far-host"), std::u16string::npos);
  // The same refusal without any host name: the remote-only context alone decides it.
  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_KxTestServerThing, nullptr, CLSCTX_REMOTE_SERVER, IID_IKxTestA, &out),
            CO_E_SERVER_EXEC_FAILURE);

  // A class object registered in process serves the remote request; revoked, it no longer does.
  CComPtr<IClassFactory> factory;
  // Fetches the factory from the registered library so that it can be registered again as an
  // in-process class object. The identical remote request that failed above then succeeds.
  ASSERT_EQ(CoGetClassObject(CLSID_KxTestServerThing, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_KxTestServerThing, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerThing, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &result), S_OK);
  ASSERT_NE(result.pItf, nullptr);
  result.pItf->Release();
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is good for one revocation; the second finds nothing registered under it.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerThing, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &result),
            CO_E_SERVER_EXEC_FAILURE);
  factory.Release();
  ASSERT_EQ(unregister_(), S_OK);
}

TEST_F(ServerModule, ThisMachinesNameIsALocalRequest) {
  ASSERT_EQ(register_(), S_OK);
  WCHAR own[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // On input the size includes the terminator, on return it is the length without it, which is why
  // the strings below are built from the pointer and the size.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(own, &size));
  std::u16string upper(own, size);
  for (char16_t& c : upper) c = KxCharUpper(c);
  // The name is tried as reported and again in upper case behind two backslashes. For a machine
  // called box that is box and \\BOX, and both must count as this machine.
  for (const std::u16string& name : {std::u16string(own, size), u"\\\\" + upper}) {
    // Holds a bare pointer into the loop's string, which lives until the loop ends.
    COSERVERINFO server = {0, const_cast<LPWSTR>(name.c_str()), nullptr, 0};
    MULTI_QI result = {&IID_IKxTestA, nullptr, S_OK};
    EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerThing, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, &server, 1,
                                 &result), S_OK) << KxToUtf8(name);
    if (result.pItf) result.pItf->Release();
    // Only a remote context is still a remote request.
    result = {&IID_IKxTestA, nullptr, S_OK};
    EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerThing, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &result),
              CO_E_SERVER_EXEC_FAILURE);
    // A class registered nowhere is then not registered, not out of reach.
    result = {&IID_IKxTestA, nullptr, S_OK};
    EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerHidden, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, &server, 1,
                                 &result), REGDB_E_CLASSNOTREG);
  }
  // A longer name that merely starts with this machine's name is another machine.
  std::u16string longer = std::u16string(own, size) + u"x";
  // With box as this machine's name the request goes to boxx. Although the context also allows a
  // local server, the foreign name makes the request remote.
  COSERVERINFO server = {0, const_cast<LPWSTR>(longer.c_str()), nullptr, 0};
  MULTI_QI result = {&IID_IKxTestA, nullptr, S_OK};
  EXPECT_EQ(CoCreateInstanceEx(CLSID_KxTestServerThing, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, &server, 1,
                               &result), CO_E_SERVER_EXEC_FAILURE);
  ASSERT_EQ(unregister_(), S_OK);
}

TEST_F(ServerModule, ClassRegisteredInProcessNeedsNoRegistry) {
  // Not in the registry at all: only the in-process registration makes it creatable.
  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_KxTestServerHidden, nullptr, CLSCTX_INPROC_SERVER, IID_IKxTestA, &out), REGDB_E_CLASSNOTREG);
  // The export knows this class although registration writes nothing for it, while an id the
  // server does not have is refused. The factory obtained here is what the registration below
  // publishes.
  auto get_class_object = KxGetProcAddress<LPFNGETCLASSOBJECT>(module_, "DllGetClassObject");
  ASSERT_NE(get_class_object, nullptr);
  CComPtr<IUnknown> factory;
  ASSERT_EQ(get_class_object(CLSID_KxTestServerHidden, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(get_class_object(CLSID_KxTestMissingClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_KxTestServerHidden, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  // The creation that failed at the start of the test now works, and 300 is the number this class
  // reports.
  EXPECT_EQ(CreateAndAsk(CLSID_KxTestServerHidden), 300);
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST(Activation, ProgIdAndInitialisationEdgeCases) {
  CLSID clsid;
  // A null name is a bad argument, but an empty one is merely a name that matches no class, like
  // an unknown one.
  EXPECT_EQ(CLSIDFromProgID(nullptr, &clsid), E_INVALIDARG);
  EXPECT_EQ(CLSIDFromProgID(u"", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(u"No.Such.Class", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // The nested call asks for another threading model and still answers S_FALSE, so it counts as a
  // repeated initialisation. It needs its own CoUninitialize: two calls bring the count from 2
  // back to 0, and the next CoInitialize answers S_OK as the first did.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

}  // namespace
