// Feeds arbitrary bytes to the customization's section readers: the first byte picks one of the
// root's sections, the rest, taken as UTF-8, is its section text. The text is read as every section
// reads it, then loaded into a new object of the section's own class, twice (the second load
// replaces what the first one read), and the section's changes are asked for; the lists' trees are
// walked from each root down, and from each node to its father. Nothing may crash, hang, throw
// through the section contract or leak.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "customization/section_table.h"
#include "customization/section_text.h"
#include "customization_lists.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/unknwn.h"
#include "runtime/containers/list_items.h"
#include "runtime/containers/plain_list_maker.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Down from the node (at most `budget` nodes, 64 levels), each node's name and father read.
void WalkNode(ICustomizationListNode* node, int depth, int& budget) {
  if (depth > 64 || --budget < 0) return;
  BSTR name = nullptr;
  node->get_Name(&name);
  SysFreeString(name);
  CComPtr<ICustomizationListNode> father;
  node->get_Father(&father);
  CComPtr<IList> children;
  if (FAILED(node->get_Children(&children)) || !children) return;
  static_cast<void>(Global::ForEachListItem(children, [&](const VARIANT& item) -> HRESULT {
    CComPtr<ICustomizationListNode> child;
    if (item.vt == VT_DISPATCH && item.pdispVal &&
        SUCCEEDED(item.pdispVal->QueryInterface(KxIidOf<ICustomizationListNode>(), reinterpret_cast<void**>(&child))))
      WalkNode(child, depth + 1, budget);
    return S_OK;
  }));
}

void WalkLists(IUnknown* object) {
  CComPtr<ICustomizationLists> lists;
  if (FAILED(object->QueryInterface(KxIidOf<ICustomizationLists>(), reinterpret_cast<void**>(&lists)))) return;
  LONG count = 0;
  lists->get_Count(&count);
  int budget = 2000;
  for (LONG index = 1; index <= count && index <= 64; ++index) {
    CComPtr<ICustomizationList> list;
    CComPtr<ICustomizationListNode> root;
    if (SUCCEEDED(lists->get_ListByCount(index, &list)) && list && SUCCEEDED(list->get_RootNode(&root)) && root)
      WalkNode(root, 0, budget);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The framework's plain lists, as the module installs them (the nodes' children lists).
  static const bool lists = (Global::SetPlainListMaker(&Global::MakeFrameworkPlainList), true);
  static_cast<void>(lists);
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
  if (id == CustomizationSectionId::kLists) WalkLists(object);
  object->Release();
  return 0;
}
