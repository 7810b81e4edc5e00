// Feeds arbitrary UTF-8 to the statement text functions of the commands: the text up to the first
// NUL byte is the statement, the rest the index fields. None may crash, hang or read past the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "kx/codepage.h"
#include "metadata/query/statement_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::u16string text = KxFromUtf8(bytes.substr(0, split));
  const std::u16string fields = split == std::string_view::npos ? std::u16string() : KxFromUtf8(bytes.substr(split + 1));
  volatile long sink = Statement::CountPlaceholders(text);
  sink = Statement::Classify(text);
  sink = static_cast<long>(Statement::IsFilterText(text));
  sink = static_cast<long>(Statement::InsertTable(text).size() + Statement::DeleteTable(text).size() +
                           Statement::UpdateTable(text).size());
  sink = static_cast<long>(Statement::HasSecondStatement(text)) + static_cast<long>(Statement::HasTopLevelInto(text));
  if (Statement::AreColumnNames(fields)) sink = static_cast<long>(Statement::BuildIndexQuery(text, fields).size());
  (void)sink;
  return 0;
}
