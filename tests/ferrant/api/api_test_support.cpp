/*
 * Builds the initialisation record, whose single field holds the server address converted from
 * UTF-8.
 */
#include "api_test_support.h"

#include "kx/codepage.h"
#include "support/kx_record.h"

namespace kxtest {

std::u16string InitRecord(const std::string& serverAddress) {
  TKxRecord record;
  record.Add(u"SERVER", KxFromUtf8(serverAddress));
  return record.GetText();
}

}  // namespace kxtest
