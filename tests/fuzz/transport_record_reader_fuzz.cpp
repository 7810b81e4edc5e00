// Feeds arbitrary bytes, taken as UTF-8 text (so that counted, quoted and bare tokens are easy to
// reach by mutation), to the transport's record reader. Reading must never crash, hang or read past
// the text; a malformed text may only raise ETransportError. Every record read must also survive
// being written by the transport's writer and read again, when its names can be written plainly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kx/codepage.h"
#include "support/kx_file_rec.h"
#include "support/transport_error.h"

namespace {

// Names are written without quotes, so only names free of the format's special characters and of
// blanks at either end read back as they are.
bool WritesPlainly(const std::u16string& name) {
  if (name.empty()) return false;
  auto blank = [](char16_t c) { return c == u' ' || (c >= 9 && c <= 13); };
  if (blank(name.front()) || blank(name.back())) return false;
  return name.find_first_of(u"\\\",:{}\r\n\t") == std::u16string::npos;
}

void CheckRewrite(const TKxFileRec& reader) {
  const TKxRecord& record = reader.Record();
  for (int i = 0; i < record.Count(); ++i) {
    if (!WritesPlainly(record.GetNameAt(i))) return;
  }
  TKxFileRec again;
  again.SetText(reader.GetRecordText());
  if (!again.ReadRecord() || again.Count() != record.Count()) std::abort();
  for (int i = 0; i < record.Count(); ++i) {
    if (again.Record().GetNameAt(i) != record.GetNameAt(i)) std::abort();
    if (again.Record().GetValueAt(i) != record.GetValueAt(i)) std::abort();
  }
  if (again.ReadRecord()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = KxFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  // The first byte also picks the rarely used mode without length prefixes.
  TKxFileRec reader(size == 0 || (data[0] & 1) == 0 || data[0] == '{');
  reader.SetText(text);
  try {
    // Every record read takes at least its two braces, so the loop ends with the text.
    while (reader.ReadRecord()) CheckRewrite(reader);
  } catch (const ETransportError&) {
  }
  return 0;
}
