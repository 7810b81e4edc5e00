// Feeds arbitrary bytes, taken as UTF-16 units, to the grouping's readers of outside input: the
// grouped reply of the server through the groups' loader (as the factory's reply parser walks
// it, with one to three grouping levels) and the grouping text a client writes. Neither may
// crash, hang or read past the text.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "metadata/grouping/grouping_item.h"
#include "metadata/grouping/grouping_text.h"
#include "runtime/records/cfrec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char16_t> text(size / 2 + 1, 0);
  if (size >= 2) std::memcpy(text.data(), data, size / 2 * 2);

  CGroupingColumns columns;
  static_cast<void>(Global::ReadGroupingText(CBstr(text.data()), columns));
  static_cast<void>(Global::WriteGroupingText(columns));

  const CGroupingLevels levels[] = {{{0, CBstr(u"A")}},
                                    {{0, CBstr(u"A")}, {1, CBstr(u"B")}},
                                    {{0, CBstr(u"A")}, {1, CBstr(u"B")}, {2, CBstr(u"C")}}};
  const auto items = std::make_shared<CGroupingFetchItems>();
  for (const CGroupingLevels& grouping : levels) {
    CFRec reader(text.data());
    LONG position = 1;
    bool current = reader.ReadRecord() == 1;
    for (int records = 0; current && records < 100000; ++records) {
      if (reader.IsAttribute(u"ID")) {
        current = reader.ReadRecord() == 1;
        continue;
      }
      CComObject<CGroupingItem>* group = nullptr;
      if (FAILED(CComObject<CGroupingItem>::CreateInstance(&group))) return 0;
      CComPtr<IGroupingItem> held(group);
      current = group->LoadFromReply(reader, grouping, 0, nullptr, position, items);
      LONG count = 0;
      group->get_ItemCount(&count);
    }
  }
  return 0;
}
