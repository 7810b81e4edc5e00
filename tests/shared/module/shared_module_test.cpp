/*
 * Checks the start and end of the shared module by their visible effects: COM on this thread, the
 * far-east values, the parsed command line and the debug log. The test changes the inputs between
 * two starts, so a step that ran again would give itself away.
 */
#include "module/shared_module.h"

#include <gtest/gtest.h>

#include <optional>

#include "kx/com/activation.h"
#include "kx/environment.h"
#include "kx/locale.h"
#include "log/debug_log.h"
#include "text/string_methods.h"

namespace {

// Whether COM is initialised for this thread now (asked without changing it).
bool ComInitialised() {
  // S_FALSE means that COM was already initialised here, S_OK that this call did it. Both add one
  // to the thread's count, which CoUninitialize takes off again.
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  CoUninitialize();
  return hr == S_FALSE;
}

TEST(SharedModuleTest, StartsEachStepOnceAndEndsInReverse) {
  EXPECT_EQ(SharedModuleStepNames(),
            (std::vector<std::u16string>{u"COM", u"far-east values", u"language settings", u"command line", u"debug log",
                                         u"clipboard formats", u"entity utilities"}));
  KxSetCommandLineArguments(std::vector<std::u16string>{u"-host", u"srv", u"-flag"});
  TakeFarEastValues(0x0411);  // the start takes them again from the user locale (en-US)
  ASSERT_FALSE(ComInitialised());

  SharedModuleStart();
  EXPECT_TRUE(ComInitialised());
  EXPECT_FALSE(IsFarEast());
  EXPECT_NE(DebugLog(), nullptr);
  EXPECT_EQ(SharedCommandLine(), (StringList{u"host=srv", u"flag="}));

  // If the second start ran its steps again, the command line would become other=1 and the
  // far-east flag would go back to false.
  KxSetCommandLineArguments(std::vector<std::u16string>{u"-other", u"1"});
  TakeFarEastValues(0x0411);
  TKxLoger* const log = DebugLog();
  SharedModuleStart();  // runs nothing again
  EXPECT_EQ(SharedCommandLine(), (StringList{u"host=srv", u"flag="}));
  EXPECT_TRUE(IsFarEast());
  EXPECT_EQ(DebugLog(), log);

  // One end is enough after two starts: the starts are not counted.
  SharedModuleEnd();
  EXPECT_FALSE(ComInitialised()) << "COM was initialised more than once";
  EXPECT_TRUE(SharedCommandLine().empty());
  EXPECT_EQ(DebugLog(), log) << "the debug log lives until the process ends";
  SharedModuleEnd();  // nothing to end
  EXPECT_FALSE(ComInitialised());

  // The arguments and the far-east values are process-wide, so they are put back for tests that
  // follow.
  KxSetCommandLineArguments(std::nullopt);
  TakeFarEastValues(GetUserDefaultLCID());
}

}  // namespace
