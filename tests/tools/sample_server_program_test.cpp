// kx_sample_server as a program: started as a child process with pipes for its input and
// output, it prints where it listens, serves, and ends when its input closes or on SIGTERM.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "sample_server_client.h"
#include "support/build_file.h"

extern char** environ;

namespace kxsampletest {
namespace {

using namespace std::chrono_literals;

// Generous: the program may run under the sanitizers on a busy machine.
constexpr auto kPatience = 30s;

// Owns the process and the parent's end of its three pipes. pid_ stays -1 when the start failed,
// so tests check Started() first. status_ is filled once the process has been reaped and tells the
// destructor that there is nothing left to kill.
class Child {
 public:
  // Starts the program with these arguments; the password variable is set to password, or
  // removed when it is empty.
  Child(const std::vector<std::string>& arguments, const std::string& password) {
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the original descriptors out of the child. If it inherited the write end of
    // its own input pipe, closing input_ here would not give it an end of file. The copies made by
    // dup2 below do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> texts = {KX_SAMPLE_SERVER_PROGRAM};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of texts, so texts must be complete before the pointers are
    // taken; growing it afterwards could leave them dangling. variables and envp follow the same
    // order.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
      // The 19 characters include the "=", so a variable whose name is merely longer is kept.
      // Dropping an inherited password makes the case without one independent of the caller's
      // environment.
      if (std::strncmp(*e, "KX_SAMPLE_PASSWORD=", 19) != 0) variables.emplace_back(*e);
    }
    if (!password.empty()) variables.push_back("KX_SAMPLE_PASSWORD=" + password);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends are closed in this process by now, so reading its output reaches end of
    // file when the child exits.
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
  }

  ~Child() {
    CloseInput();
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
    if (errors_ >= 0) ::close(errors_);
  }

  bool Started() const { return pid_ > 0; }

  // One line of its output; nullopt when none came in time.
  std::optional<std::string> ReadLine() {
    // Polls in steps of 100 ms so that the deadline is checked even when nothing arrives. Reading
    // one byte at a time leaves whatever follows the newline in the pipe. End of file gives
    // nullopt, and an unfinished line is dropped.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      if (::read(output_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
    return std::nullopt;
  }

  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void Signal(int signal) { ::kill(pid_, signal); }

  // The exit code once it ended by itself; nullopt when it was still running after the wait.
  std::optional<int> ExitCode() {
    // A process can be reaped just once, so its status is kept and a later call answers from it. A
    // process ended by a signal also gives nullopt, since it has no exit code.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
      else std::this_thread::sleep_for(10ms);
    }
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }

  std::string Errors() {
    // Reads to end of file, so it returns after the child's end of the pipe is closed, normally at
    // its exit. The text is consumed: a second call finds nothing.
    std::string text;
    char block[4096];
    ssize_t got;
    while ((got = ::read(errors_, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
    return text;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1, errors_ = -1;
  std::optional<int> status_;
};

// The port of a "listening on 127.0.0.1:<port>" line; 0 when the line has another form.
int PortOf(const std::string& line) {
  const std::string prefix = "listening on 127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) return 0;
  const std::string digits = line.substr(prefix.size());
  // Checking for one to five digits first means std::stoi can neither throw nor overflow.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(digits);
}

TEST(SampleServerProgram, ServesUntilItsInputClosesOrItIsTerminated) {
  for (const bool byInput : {true, false}) {
    SCOPED_TRACE(byInput ? "input closed" : "SIGTERM");
    Child child({"--port", "0"}, "program-test-password");
    ASSERT_TRUE(child.Started());
    const auto line = child.ReadLine();
    ASSERT_TRUE(line.has_value()) << child.Errors();
    const int port = PortOf(*line);
    ASSERT_GT(port, 0) << *line;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(HttpGet(base + "/").status, 200);

    const std::string login = kxtest::WriteFieldRecord({{"USER_NAME", "demo"}, {"PASSWORD", "program-test-password"}});
    const Answer answer = Post(base + "/servlet/kxservlet/KxAPI_GeneralWebTreatment",
                               {.function = "Login", .arguments = {Text(login), Text("HOST")}});
    ASSERT_TRUE(answer.readable) << answer.problem;
    EXPECT_EQ(answer.code, 0) << answer.message;

    if (byInput) child.CloseInput();
    else child.Signal(SIGTERM);
    // A process killed by an unhandled SIGTERM would have no exit code, so 0 shows that the
    // program ended in order both ways.
    EXPECT_EQ(child.ExitCode(), 0) << child.Errors();
    EXPECT_NE(HttpGet(base + "/").error, "") << "nothing listens any more";
  }
}

TEST(SampleServerProgram, WritesTheCaOfItsTlsCertificate) {
  // The file is read as soon as the listening line has arrived, so the program has to write the
  // certificate before it prints that line. Passing the text to HttpGet replaces the default CA,
  // so the connection succeeds only if this file vouches for the server.
  const std::string caFile = (std::filesystem::path(getenv("KX_PLATFORM_ROOT")) / "sample-ca.pem").string();
  Child child({"--tls", "--ca-out", caFile}, "program-test-password");
  ASSERT_TRUE(child.Started());
  const auto line = child.ReadLine();
  ASSERT_TRUE(line.has_value()) << child.Errors();
  const int port = PortOf(*line);
  ASSERT_GT(port, 0) << *line;
  std::ifstream in(caFile);
  std::stringstream ca;
  ca << in.rdbuf();
  EXPECT_EQ(ca.str().rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
  const HttpResult result = HttpGet("https://127.0.0.1:" + std::to_string(port) + "/", ca.str());
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.status, 200);
  child.CloseInput();
  EXPECT_EQ(child.ExitCode(), 0) << child.Errors();
}

TEST(SampleServerProgram, RefusesToStartWithoutAPassword) {
  Child child({"--port", "0"}, "");
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.ExitCode(), 2);
  EXPECT_NE(child.Errors().find("no password"), std::string::npos);
  // The process has already exited, so this reads end of file at once instead of waiting for the
  // deadline.
  EXPECT_FALSE(child.ReadLine().has_value());
}

}  // namespace
}  // namespace kxsampletest
