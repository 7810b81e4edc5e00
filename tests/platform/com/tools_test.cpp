// The developer tools against the test server module: regsvr registers and unregisters it in the
// test's platform root (shared with the child process), reginspect prints what was written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/guid.h"
#include "support/build_file.h"
#include "test_server.h"

namespace {

struct ToolRun {
  int exit_code;
  std::string output;
};

ToolRun RunTool(const std::string& command) {
  // An exit code of -1 means that the tool could not be started or did not exit normally, for
  // example when a signal ended it.
  ToolRun run{-1, ""};
  // The command goes through the shell, so callers quote their paths. Error output is merged in so
  // that a failed check can print it.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // Called only after the output is read to its end; a tool that fills the pipe would otherwise
  // never finish. The value is a wait status and not yet the exit code.
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string ClassKey() {
  // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
  OLECHAR text[40] = {};
  StringFromGUID2(CLSID_KxTestServerThing, text, 40);
  // The key contains backslashes and braces, so callers put it in single quotes for the shell.
  return "HKCR\\CLSID\\" + KxToUtf8(text);
}

TEST(Tools, RegsvrRegistersAndReginspectShowsTheKeys) {
  const std::string regsvr = std::string("'") + KX_REGSVR_PATH + "'";
  const std::string reginspect = std::string("'") + KX_REGINSPECT_PATH + "'";
  const std::string server = std::string("'") + KX_TEST_SERVER_PATH + "'";

  ToolRun reg = RunTool(regsvr + " " + server);
  // ASSERT stops the test here, since the later steps depend on the keys being written.
  ASSERT_EQ(reg.exit_code, 0) << reg.output;
  ToolRun shown = RunTool(reginspect + " '" + ClassKey() + "'");
  ASSERT_EQ(shown.exit_code, 0) << shown.output;
  EXPECT_NE(shown.output.find("@=\"KxTest ServerThing Class\""), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("\\InprocServer32]"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("\"ThreadingModel\"=\"Apartment\""), std::string::npos) << shown.output;
  // This process sees what the child wrote.
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgID(u"KxTest.ServerThing", &clsid), S_OK);

  ToolRun unreg = RunTool(regsvr + " /u " + server);
  ASSERT_EQ(unreg.exit_code, 0) << unreg.output;
  // Exit code 2 is how reginspect reports a key that does not exist, so the whole class key is
  // gone.
  EXPECT_EQ(RunTool(reginspect + " '" + ClassKey() + "'").exit_code, 2);

  ToolRun per_user = RunTool(regsvr + " /user " + server);
  ASSERT_EQ(per_user.exit_code, 0) << per_user.output;
  EXPECT_EQ(RunTool(reginspect + " /n 'HKCU\\Software\\Classes\\KxTest.ServerThing'").exit_code, 0);
  // Removes the keys for the user again, so the shared root is not left with them.
  EXPECT_EQ(RunTool(regsvr + " /u /user " + server).exit_code, 0);
}

TEST(Tools, ClearFailures) {
  const std::string regsvr = std::string("'") + KX_REGSVR_PATH + "'";
  const std::string reginspect = std::string("'") + KX_REGINSPECT_PATH + "'";
  // Exit code 1 marks arguments the tool cannot use, such as an unknown switch or root key; 2
  // marks a well-formed request whose module or key is not there.
  struct Case {
    std::string command;
    int exit_code;
  } cases[] = {
      {regsvr, 1},
      {regsvr + " /x module", 1},
      {regsvr + " /no/such/module.so", 2},
      {reginspect + " 'HKXX\\Software'", 1},
      {reginspect + " 'HKLM\\Software\\No\\Such\\Key'", 2},
  };
  for (const Case& c : cases) {
    ToolRun run = RunTool(c.command);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.command << "\n" << run.output;
  }
}

}  // namespace
