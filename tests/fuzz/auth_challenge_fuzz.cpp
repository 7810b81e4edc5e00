// Fuzz target: authentication challenges (WWW-Authenticate and Proxy-Authenticate values) as a
// server or proxy could send them, one header value per line. Parsing never crashes, parameter
// names come lower-cased, and answering any Digest challenge never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "auth.h"
#include "kx/winhttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> values;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    values.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (const kxnet::Challenge& challenge : kxnet::ParseChallenges(values)) {
    for (const auto& [name, value] : challenge.params)
      for (char c : name)
        if (c >= 'A' && c <= 'Z') std::abort();
    if (challenge.scheme == WINHTTP_AUTH_SCHEME_DIGEST) {
      const kxnet::DigestInput input{"POST", "/qcbin/servlet", u"alice", u"secret", 1, "0a4f113b"};
      (void)kxnet::DigestAuthorization(challenge, input);
    }
  }
  return 0;
}
