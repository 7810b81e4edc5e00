/*
 * Reads a test-set argument as a field record, keeping the plain text as the name when that fails.
 */
#include "records/test_set_record.h"

#include <exception>

#include "records/kx_file_rec.h"

void ParseTestSetRecord(std::u16string_view text, std::u16string& name, _variant_t& designator) {
  name = text;
  designator.Clear();
  try {
    TKxFileRec reader(true);
    reader.SetText(text);
    if (!reader.ReadRecord()) return;
    // Both values are built before name changes, so an exception while building them leaves the
    // plain name.
    std::u16string setName = reader.GetValue(u"test_set");
    _variant_t cycle(reader.GetValue(u"testcycle_id").c_str());
    name.swap(setName);
    designator = cycle;
  } catch (const std::exception&) {
    // Not a record: the plain name stands.
  }
}
