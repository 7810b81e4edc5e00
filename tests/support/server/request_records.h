// The request records a scripted server received for one function: each call's first argument
// that is a field-record text, read into its items.
#pragma once

#include <vector>

#include "support/server/field_record.h"
#include "support/server/protocol_server.h"

namespace kxtest {

inline std::vector<FieldItems> RequestRecords(const ProtocolServer& server, const char* function) {
  std::vector<FieldItems> requests;
  for (const ServerCall& call : server.CallsOf(function)) {
    for (const TypedItem& argument : call.arguments) {
      if (!argument.value.empty() && argument.value[0] == '{') {
        requests.push_back(ReadFieldRecord(argument.value));
        break;
      }
    }
  }
  return requests;
}

}  // namespace kxtest
