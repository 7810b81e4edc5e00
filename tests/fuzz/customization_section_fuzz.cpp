// Feeds arbitrary bytes to the customization's section readers: the first byte picks one of the
// root's sections, the rest, taken as UTF-8, is its section text. The text is read as every section
// reads it, then loaded into a new object of the section's own class, twice (the second load
// replaces what the first one read), and the section's changes are asked for. Nothing may crash,
// hang, throw through the section contract or leak.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "customization/section_table.h"
#include "customization/section_text.h"
#include "kx/codepage.h"
#include "kx/unknwn.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto id = static_cast<CustomizationSectionId>(data[0] % kCustomizationSectionCount);
  const std::u16string utf16 = KxFromUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const CBstr text(utf16.c_str(), static_cast<int>(utf16.size()));

  CSectionText read;
  const HRESULT readResult = Global::ReadSectionText(text, read);
  Require(readResult == S_OK || readResult == S_FALSE || FAILED(readResult));
  if (readResult == S_FALSE) Require(read.rows.empty() && !read.hasColumns);

  IUnknown* object = nullptr;
  CCustomizationSection* section = nullptr;
  Require(SUCCEEDED(Global::CustomizationSectionMakerOf(id)(&object, &section)) && object && section);
  section->LoadSection(text);
  section->LoadSection(text);
  CBstr changes;
  section->GetChangesText(changes);
  bool changed = false;
  section->IsSectionChanged(changed);
  object->Release();
  return 0;
}
