// Feeds arbitrary bytes, taken as UTF-8, to an XML property set as import and export receive their
// parameters: the text is either refused with the set's syntax error (and no document is kept) or
// read. What is read writes a text that reads again, and from the second writing on the text stays
// the same (the first may still add the layout's indentation to the text of an element of mixed
// content, which no item is). Every item of the root answers its CDATA value and its subset (or
// the set's refusal of its name as a tag).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kx/codepage.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/xml/xml_basic_set.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// LoadXml's answer: true when read, false when refused with the syntax error.
bool Load(CXmlBasicSet& set, const WCHAR* text) {
  try {
    return set.LoadXml(text);
  } catch (const CGenException& error) {
    Require(error.Code() == 1004);
    Require(!set.HasDocument());
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = KxFromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  CXmlBasicSet set;
  if (!Load(set, text.c_str())) return 0;
  CBstr written;
  set.GetXmlText(written);
  CXmlBasicSet again;
  Require(Load(again, written.GetString()));
  CBstr rewritten;
  again.GetXmlText(rewritten);
  CXmlBasicSet third;
  Require(Load(third, rewritten.GetString()));
  CBstr stable;
  third.GetXmlText(stable);
  Require(stable == rewritten);

  int items = 0;
  for (pugi::xml_node item : set.GetRootElement().children()) {
    if (item.type() != pugi::node_element || ++items > 64) continue;
    const std::u16string name = KxFromUtf8(item.name());
    if (name.empty() || name.find(u' ') != std::u16string::npos) continue;
    try {
      CBstr value;
      Require(again.GetCDataValue(name.c_str(), value));
      CXmlBasicSet subset;
      Require(again.GetSubSet(name.c_str(), subset));
      CBstr subsetText;
      subset.GetXmlText(subsetText);
      Require(!subsetText.IsEmpty());
    } catch (const CGenException& error) {
      Require(error.Code() == 1001);  // an item name the set refuses as a tag
    }
  }
  CXmlBasicSet parent;
  Require(again.AppendTo(parent));
  return 0;
}
