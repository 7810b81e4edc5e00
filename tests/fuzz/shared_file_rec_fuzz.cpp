// Feeds arbitrary bytes to the client units' record reader twice: as UTF-8 text in the text state,
// and as the caller's 8-bit buffer of exactly that size in the memory state (so that a read past
// the buffer is caught). Reading must never crash, hang or read past its input; a malformed input
// may only raise Exception. A record read must survive being written and read again when its names
// can be written bare; writing into the memory buffer must stay inside it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kx/codepage.h"
#include "records/kx_file_rec.h"
#include "text/exceptions.h"

namespace {

// A name is written without quotes: only one without the format's stop and escape characters,
// and without whitespace at either end, reads back as it is.
bool NamesWriteBare(const TKxRecord& record) {
  for (int i = 0; i < record.Count(); ++i) {
    const std::u16string& name = record.GetNameAt(i);
    if (name.empty() || name.find_first_of(u"\\\",:{}\r\n\t") != std::u16string::npos) return false;
    auto blank = [](char16_t c) { return c == u' ' || (c >= 9 && c <= 13); };
    if (blank(name.front()) || blank(name.back())) return false;
  }
  return true;
}

void CheckRewrite(const TKxFileRec& reader) {
  const TKxRecord& record = reader.Record();
  if (!NamesWriteBare(record)) return;
  TKxFileRec again(reader.LengthPrefixed());
  again.SetText(record.GetText());
  if (!again.ReadRecord() || again.Record().Count() != record.Count()) std::abort();
  for (int i = 0; i < record.Count(); ++i) {
    if (again.Record().GetNameAt(i) != record.GetNameAt(i)) std::abort();
    if (again.Record().GetValueAt(i) != record.GetValueAt(i)) std::abort();
  }
  if (again.ReadRecord()) std::abort();
}

// Every record read takes at least its two braces, so the loop ends with the input.
void ReadAll(TKxFileRec& reader) {
  try {
    while (reader.ReadRecord()) CheckRewrite(reader);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the length-prefixed flag.
  const bool lengthPrefixed = size > 0 && (data[0] & 1) != 0;

  TKxFileRec text(lengthPrefixed);
  text.SetText(KxFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
  ReadAll(text);

  std::vector<char> buffer(data, data + size);
  TKxFileRec memory(lengthPrefixed);
  memory.SetBuffer(buffer.data(), static_cast<int>(buffer.size()));
  ReadAll(memory);
  memory.AddValue(u"written", u"after reading");
  try {
    memory.WriteRecord();
  } catch (const Exception&) {
  }
  return 0;
}
