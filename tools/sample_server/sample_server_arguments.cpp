/*
 * Turns the argument list into one result record, reading from left to right. The first argument
 * it cannot accept ends the parse with a reason in the error text. Checks that depend on several
 * options wait until the loop is done, so the order of the options does not matter to them.
 */
#include "sample_server_arguments.h"

namespace kxsample {

namespace {

// Five digits at most keep the sum far from overflow: "70000" passes the loop and fails the range
// test. On failure the port is left unchanged.
bool ParsePort(const std::string& text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

SampleServerArguments ParseSampleServerArguments(const std::vector<std::string>& arguments,
                                                 const std::function<const char*(const char*)>& environment) {
  SampleServerArguments out;
  bool passwordGiven = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    const bool takesValue = name == "--port" || name == "--ca-out" || name == "--password";
    // Tested before the branches, so that each ++i below stays inside the vector.
    if (takesValue && i + 1 == arguments.size()) {
      out.error = name + " needs a value";
      return out;
    }
    if (name == "--help" || name == "-h") {
      out.help = true;
    } else if (name == "--tls") {
      out.tls = true;
    } else if (name == "--port") {
      if (!ParsePort(arguments[++i], out.port)) {
        out.error = "--port takes a number from 0 to 65535, not \"" + arguments[i] + "\"";
        return out;
      }
    } else if (name == "--ca-out") {
      out.caOut = arguments[++i];
      if (out.caOut.empty()) {
        out.error = "--ca-out needs a file name";
        return out;
      }
    } else if (name == "--password") {
      out.password = arguments[++i];
      passwordGiven = true;
    } else {
      out.error = "unknown argument \"" + name + "\"";
      return out;
    }
  }
  // Help needs neither a password nor matching options.
  if (out.help) return out;
  if (!out.caOut.empty() && !out.tls) {
    out.error = "--ca-out goes with --tls";
    return out;
  }
  // An explicit empty --password does not fall back to the environment; it is refused below.
  if (!passwordGiven) {
    const char* fromEnvironment = environment ? environment(kPasswordVariable) : nullptr;
    if (fromEnvironment) out.password = fromEnvironment;
  }
  if (out.password.empty()) out.error = "no password: give --password or set KX_SAMPLE_PASSWORD";
  return out;
}

}  // namespace kxsample
