// Helpers of the settings tests: the server's settings replies as the tests script them, the
// change records a request carried, and settings objects bound to the logged-in link.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "connection/common_settings.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "runtime/records/cfrec.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"
#include "support/server/protocol_server.h"
#include "support/string_text.h"

namespace settings_test {

using kxtest::FieldItems;

// One entry record of a "Settings" text; a missing value or system text leaves its item out.
struct Entry {
  std::string name;
  std::optional<std::string> value;
  std::optional<std::string> system = "N";
};

// A category record of a "GetCommonSetting" reply.
inline std::string CategoryRecord(const std::string& category, const std::vector<Entry>& entries) {
  std::string settings;
  for (const Entry& entry : entries) {
    FieldItems items = {{"Name", entry.name}};
    if (entry.value) items.emplace_back("Value", *entry.value);
    if (entry.system) items.emplace_back("IS_SYSTEM", *entry.system);
    settings += kxtest::WriteFieldRecord(items);
  }
  return kxtest::WriteFieldRecord({{"Category", category}, {"Settings", settings}});
}

inline CBstr Utf16(const std::string& utf8) {
  const std::u16string text = KxFromUtf8(utf8);
  return CBstr(text.c_str(), static_cast<int>(text.size()));
}

using kxtest::Utf8;

// Every record of a request text, items in the order sent.
inline std::vector<FieldItems> Records(const std::string& utf8) {
  CFRec reader(Utf16(utf8));
  std::vector<FieldItems> records;
  while (reader.ReadRecord() == 1) {
    FieldItems items;
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i)
      items.emplace_back(KxToUtf8(reader.GetAttributeName(i)), KxToUtf8(reader.GetValuePos(i)));
    records.push_back(items);
  }
  return records;
}

// The request text of a call (its first argument).
inline std::string RequestOf(const kxtest::ServerCall& call) {
  return call.arguments.empty() ? std::string("<no argument>") : call.arguments[0].value;
}

// The records of the n-th call of a function.
inline std::vector<FieldItems> SentRecords(kxtest::ProtocolServer& server, const std::string& function, size_t n = 0) {
  const std::vector<kxtest::ServerCall> calls = server.CallsOf(function);
  if (calls.size() <= n) return {};
  return Records(RequestOf(calls[n]));
}

// A settings object bound to the link; the user name makes it a user-settings object.
inline CComPtr<ISettings2> MakeSettings(const CRemApiLinkXPtr& link, const char16_t* userName,
                                        const RefPtr<CSettingsCache>& cache) {
  CComPtr<ISettings2> settings;
  EXPECT_EQ(CKxCommonSettings::Create(link, userName, cache, &settings), S_OK);
  return settings;
}

}  // namespace settings_test
