// A host loads the library, hands it a connection, makes it hold objects (the context connection,
// a list, a run with buffered steps) and frees it: the steps are posted, every object is released
// and COM ends for the thread; the log opens with the library's initialization.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "kx/com/activation.h"
#include "kx/com/module.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/module.h"
#include "kxapi.h"
#include "support/brisquet/connection_classes.h"
#include "support/brisquet/fake_connection.h"
#include "support/brisquet/fake_project.h"
#include "support/build_file.h"
#include "support/log_files.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// The shared units keep some load-time objects for the life of the process, reached only from the
// library's own data; once the library is unloaded they can no longer be reached, and the leak
// checker would report them. This program frees the library on purpose: what the library's loading
// allocates on this thread is left out of the leak check (whatever the environment's options say),
// the rest of the program is checked.
namespace {
struct LoadTimeLeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
  LoadTimeLeaksIgnored() { __lsan_disable(); }
  ~LoadTimeLeaksIgnored() { __lsan_enable(); }
#endif
};
}  // namespace

namespace {

using kxtest::Dispatch;
using kxtest::FakeEntity;
using kxtest::LateCall;
using kxtest::LateObject;

void Serve(LateObject* owner, const char16_t* member, IDispatch* object) {
  CComPtr<IDispatch> held(object);
  owner->OnGet(member, [held](LateCall&) { return _variant_t(static_cast<IDispatch*>(held)); });
}

template <class Function>
Function Export(HMODULE library, const char* name) {
  return KxGetProcAddress<Function>(library, name);
}

std::string LastError(HMODULE library) {
  char buffer[1024] = {};
  Export<decltype(&KxAPI_GetLastErrorString)>(library, "KxAPI_GetLastErrorString")(buffer);
  return buffer;
}

TEST(UnloadTest, FreeingTheLibraryPostsTheStepsAndReleasesEveryObjectBeforeComEnds) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Logs", nullptr));
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"MASK", u"ALL");
  kxtest::SetProductSetting(u"KX_CLNT_DEBUG", u"PATH", u"C:\\Logs");

  auto journal = std::make_shared<kxtest::LateJournal>();
  // The host's connection: its test-set tree finds "Root\Smoke" (44), its domain list, run 12.
  kxtest::FakeConnection current(journal, u"Current");
  current.state->connected = true;
  current.state->projectConnected = true;
  CComPtr<LateObject> manager = LateObject::Make(u"Manager", journal);
  CComPtr<LateObject> unattached = LateObject::Make(u"Unattached", journal);
  kxtest::FakeFactory unattachedSets(journal, u"UnattachedSets");
  FakeEntity set(journal, u"Set", 44, u"Smoke");
  unattachedSets.newList = [&](const kxtest::Conditions&) { return std::vector<_variant_t>{Dispatch(set.object)}; };
  Serve(current.object, u"TestSetTreeManager", manager);
  Serve(manager, u"Unattached", unattached);
  Serve(unattached, u"TestSetFactory", unattachedSets.object);
  CComPtr<LateObject> domains = kxtest::MakeList({_variant_t(u"QA")}, journal, u"Domains");
  Serve(current.object, u"DomainsList", domains);
  kxtest::FakeFactory runs(journal, u"Runs");
  kxtest::FakeRun run(journal, 12);
  runs.items[12] = Dispatch(run.run.object);
  Serve(current.object, u"RunFactory", runs.object);
  // The context connection the library makes, and the test instance it hands out.
  kxtest::FakeConnection context(journal, u"Context");
  kxtest::FakeFactory contextSets(journal, u"ContextSets");
  contextSets.items[44] = Dispatch(set.object);
  Serve(context.object, u"TestSetFactory", contextSets.object);
  context.object->OnPut(u"IgnoreHtmlFormat", [](LateCall&) {}).OnPut(u"KeepConnection", [](LateCall&) {});
  CComPtr<LateObject> instances = LateObject::Make(u"Instances", journal);
  FakeEntity instance(journal, u"Instance", 9);
  Serve(set.object, u"TSTestFactory", instances);
  CComPtr<IDispatch> heldInstance(instance.object);
  instances->OnMethod(u"Item", [heldInstance](LateCall&) { return _variant_t(static_cast<IDispatch*>(heldInstance)); });
  kxtest::ConnectionClasses classes;
  classes.Serve(CLSID_KxConnection, context.object);

  const std::vector<LateObject*> watched = {current.object, context.object, domains, run.run.object, instance.object};
  std::vector<ULONG> before;
  for (LateObject* object : watched) before.push_back(object->References());

  HMODULE library = nullptr;
  {
    LoadTimeLeaksIgnored loading;
    library = LoadLibraryW(KxWindowsPath(kx::test::BuildFile(BRISQUET_LIBRARY_PATH)).c_str());
  }
  ASSERT_NE(library, nullptr);
  VARIANT hosted;
  VariantInit(&hosted);
  hosted.vt = VT_DISPATCH;
  hosted.pdispVal = current.object;
  ASSERT_EQ(Export<decltype(&KxAPI_InitKxClient)>(library, "KxAPI_InitKxClient")(hosted, "qa-host", "ann", "pw", "QA",
                                                                                 "Shop", nullptr),
            0);
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(Export<decltype(&KxAPI_CurrentTSTest)>(library, "KxAPI_CurrentTSTest")("Root\\Smoke", 7, 3, &out), 0)
      << LastError(library);
  VariantClear(&out);
  int32_t count = 0;
  ASSERT_EQ(Export<decltype(&KxAPI_CreateDomainList)>(library, "KxAPI_CreateDomainList")(&count), 0) << LastError(library);
  EXPECT_EQ(count, 1);
  auto addStep = Export<decltype(&KxAPI_AddStepToRunExEx)>(library, "KxAPI_AddStepToRunExEx");
  for (int i = 1; i <= 5; ++i) {
    int32_t number = 0;
    ASSERT_EQ(addStep(7, 12, "Step", "Passed", "", "", i, 0, 46000.0, &number), 0) << LastError(library);
    EXPECT_EQ(number, i);
  }
  ASSERT_EQ(run.lists->size(), 1u);
  EXPECT_TRUE(run.lists->front().posted->empty());

  ASSERT_TRUE(FreeLibrary(library));

  EXPECT_EQ(*run.lists->front().posted, std::vector<size_t>{5});
  for (size_t i = 0; i < watched.size(); ++i) EXPECT_EQ(watched[i]->References(), before[i]) << i;
  // The library's CoInitialize was the thread's only one: its CoUninitialize ended COM here.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();

  std::vector<std::string> files = kxtest::FilesIn(u"C:\\Logs\\");
  ASSERT_EQ(files.size(), 1u);
  std::vector<std::string> lines = kxtest::LinesOf(u"C:\\Logs\\" + KxFromUtf8(files[0]));
  std::string log;
  for (const std::string& line : lines) log += line + "\n";
  // The library's initialization comes first, before the host's first call.
  const size_t started = log.find("Initialization Started:");
  const size_t ended = log.find("Initialization Ended:");
  const size_t firstCall = log.find("KxAPI_InitKxClient Started:");
  EXPECT_NE(started, std::string::npos) << log;
  EXPECT_NE(ended, std::string::npos) << log;
  EXPECT_NE(firstCall, std::string::npos) << log;
  EXPECT_LT(started, ended) << log;
  EXPECT_LT(ended, firstCall) << log;
}

}  // namespace
