// Field-record texts as the server sends them, for the session tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/records/cfrec.h"
#include "support/string_text.h"

namespace connection_test {

using Items = std::vector<std::pair<std::u16string, std::u16string>>;

// One record per entry, one after the other.
inline CBstr RecordsText(const std::vector<Items>& records) {
  CBstr text;
  for (const Items& items : records) {
    CFRec record;
    for (const auto& [name, value] : items) record.AddItem(name.c_str(), value.c_str());
    text += record.GetRecordString();
  }
  return text;
}


}  // namespace connection_test
