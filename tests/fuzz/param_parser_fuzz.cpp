// Feeds arbitrary bytes to the parameter collection: the first byte chooses the settings, the rest
// (each byte one character) holds two texts and the values separated by line feeds, the values
// themselves by tabs. Parse, the name index, value setting and Evaluate must never crash, hang or
// read past the text, and every name the index hands out must be found again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/bstr.h"
#include "kx/variant.h"
#include "testplan/params/param_collection.h"

namespace {

std::vector<std::u16string> SplitParamFuzzInput(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::u16string::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const bool keepUnused = flags & 1;
  const bool replaceWhole = flags & 2;
  const std::u16string prefix = (flags & 4) ? u"o" : u"";
  const bool strip = flags & 8;
  const LONG maxLength = (flags >> 4) == 0 ? -1 : (flags >> 4);
  const std::u16string input(data + 1, data + size);
  std::vector<std::u16string> parts = SplitParamFuzzInput(input, u'\n');
  parts.resize(3);

  CParamCollection collection;
  CParamCollection::Guard guard(collection.Lock());
  collection.Initialize(94, strip, maxLength, u"<<<", u">>>", u"?", u"Text");
  collection.Parse(parts[0], parts[1], keepUnused, prefix);
  collection.SetReplaceWholeMarkerGroup(replaceWhole);
  if (static_cast<size_t>(collection.Count()) > input.size()) std::abort();

  const std::vector<std::u16string> values = SplitParamFuzzInput(parts[2], u'\t');
  for (size_t i = 0; i < values.size() && i < static_cast<size_t>(collection.Count()); ++i) {
    if (i % 3 == 2) {
      collection.Clear(collection.Item(i).name);
    } else {
      collection.SetValue(collection.Item(i).name, values[i]);
    }
  }
  for (LONG position = 0; position < collection.Count(); ++position) {
    BSTR name = nullptr;
    if (collection.ParamName(position, &name) != S_OK) std::abort();
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = name ? name : SysAllocString(u"");
    ParamItem* item = nullptr;
    // An empty key (a name that was only "~...") is found only when some item has it.
    if (name && collection.Lookup(key, &item) != S_OK) std::abort();
    VariantClear(&key);
  }
  for (const std::u16string& text : {parts[0], parts[1]}) {
    std::u16string evaluated = text;
    collection.Evaluate(evaluated, prefix);
  }
  return 0;
}
