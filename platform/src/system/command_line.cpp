/*
 * Supplies the program's arguments, without the program name, as UTF-16 strings. A list set by the
 * caller wins; otherwise the arguments are read from the kernel once and kept for later calls. One
 * mutex guards both lists, and callers get copies, so a later replacement does not touch what they
 * hold.
 */
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/environment.h"

namespace {

struct CommandLineState {
  std::mutex mutex;
  std::optional<std::vector<std::u16string>> real;  // read on first use
  std::optional<std::vector<std::u16string>> replaced;
};

CommandLineState& CommandLineStateOf() {
  // Never freed, so the mutex stays usable by code that runs during static destruction.
  static auto* state = new CommandLineState;
  return *state;
}

// /proc/self/cmdline holds every argument followed by a zero byte; the first is the program.
std::vector<std::u16string> ReadRealArguments() {
  std::vector<std::u16string> arguments;
  std::FILE* file = std::fopen("/proc/self/cmdline", "rb");
  if (!file) return arguments;
  std::string bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  size_t start = 0;
  bool program = true;
  while (start < bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    // An empty argument has end equal to start and is still added, so later arguments keep their
    // positions.
    if (!program) arguments.push_back(KxFromUtf8(std::string_view(bytes).substr(start, end - start)));
    program = false;
    start = end + 1;
  }
  return arguments;
}

}  // namespace

std::vector<std::u16string> KxCommandLineArguments() {
  CommandLineState& state = CommandLineStateOf();
  std::lock_guard lock(state.mutex);
  if (state.replaced) return *state.replaced;
  if (!state.real) state.real = ReadRealArguments();
  return *state.real;
}

void KxSetCommandLineArguments(std::optional<std::vector<std::u16string>> arguments) {
  CommandLineState& state = CommandLineStateOf();
  std::lock_guard lock(state.mutex);
  // nullopt brings back the real arguments, while an empty list means the program has none.
  state.replaced = std::move(arguments);
}
