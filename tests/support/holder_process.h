// Another process running the platform's lock-holder program (KX_PROCESS_LOCK_HOLDER, defined by the
// test target): it takes a named cross-process lock, writes "held" or "busy", and keeps the lock
// until its standard input closes. Pipes lead to its standard input and output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/build_file.h"

extern char** environ;

namespace kx::test {

class HolderProcess {
 public:
  explicit HolderProcess(const char* name) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(KX_PROCESS_LOCK_HOLDER), const_cast<char*>(name), nullptr};
    if (posix_spawn(&pid_, KX_PROCESS_LOCK_HOLDER, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    input_ = to_child[1];
    output_ = from_child[0];
  }
  ~HolderProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
  }
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  bool Started() const { return pid_ > 0; }

  // The line the holder wrote ("held" or "busy"); empty when it wrote nothing in 20 s.
  std::string Answer() {
    std::string line;
    char c;
    pollfd wait{output_, POLLIN, 0};
    while (poll(&wait, 1, 20000) == 1 && read(output_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // Lets the holder end by itself; its exit status.
  int Finish() {
    close(input_);
    input_ = -1;
    return Wait();
  }

  int Kill() {
    kill(pid_, SIGKILL);
    return Wait();
  }

 private:
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
};

}  // namespace kx::test
