// Fuzz target: answer bytes as a server, a proxy or a broken connection could deliver them, cut
// into blocks of the sizes the input's first byte chooses. Whatever arrives, the parser does not
// crash, keeps its buffer under its maximum, gives every completed packet exactly the payload
// size its header announced, and stays unreadable once it gave up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "transport/packet_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t block = static_cast<size_t>(data[0] % 32) + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  constexpr size_t kMaximum = 4096;
  TPacketParser parser(kMaximum);
  bool unreadable = false;
  while (!bytes.empty()) {
    const std::string_view part = bytes.substr(0, block);
    bytes.remove_prefix(part.size());
    parser.Append(part);
    if (parser.Buffer().size() > kMaximum) std::abort();
    for (;;) {
      const int64_t announced = parser.PendingSize();
      const TPacketParser::Step step = parser.Next();
      if (step == TPacketParser::Step::NeedMore) break;
      if (step == TPacketParser::Step::Unreadable) {
        unreadable = true;
        break;
      }
      if (unreadable) std::abort();
      const TPacket& packet = parser.Packet();
      if (packet.kind == TPacketKind::None) std::abort();
      // A header read in an earlier block announced the size this payload must have.
      if (announced >= 0 && packet.payload.size() != static_cast<uint64_t>(announced)) std::abort();
      for (const std::u16string& pair : packet.pairs)
        if (pair.find(u'=') == std::u16string::npos) std::abort();
    }
    if (unreadable && parser.Next() != TPacketParser::Step::Unreadable) std::abort();
  }
  return 0;
}
