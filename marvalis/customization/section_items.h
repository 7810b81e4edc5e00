// The items of a keyed section: read from its section text, one per row under its name; the
// field-record text of their pending changes, and whether any has changed. The items stand in a
// list or as the values of a map; an item's AddChangesRecord may answer an HRESULT, and the first
// failure ends the text.
#pragma once

#include <type_traits>
#include <utility>

#include "connection/server_link.h"
#include "customization/section_text.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Item has DataOfRow(text, row), giving data with a name, and Create(link, projectKey, data, out).
template <class Item, class Map>
HRESULT ReadSectionItems(const CSectionText& read, const CRemApiLinkXPtr& link, const CBstr& projectKey,
                         Map& items) {
  for (const CSectionRecord& row : read.rows) {
    const auto data = Item::DataOfRow(read, row);
    CComPtr<Item> item;
    const HRESULT hr = Item::Create(link, projectKey, data, item);
    if (FAILED(hr)) return hr;
    items[data.name] = item;
  }
  return S_OK;
}

template <class Item>
const Item& SectionItemOf(const Item& item) { return item; }
template <class Key, class Item>
const Item& SectionItemOf(const std::pair<const Key, Item>& entry) { return entry.second; }

template <class Items>
HRESULT SectionItemsChangesText(const Items& items, CBstr& changes) {
  CChangesTextWriter writer;
  for (const auto& entry : items) {
    auto& item = *SectionItemOf(entry);
    if constexpr (std::is_void_v<decltype(item.AddChangesRecord(writer))>) {
      item.AddChangesRecord(writer);
    } else {
      const HRESULT hr = item.AddChangesRecord(writer);
      if (FAILED(hr)) return hr;
    }
  }
  changes = writer.Text();
  return S_OK;
}

template <class Items>
bool AnySectionItemChanged(const Items& items) {
  for (const auto& entry : items) {
    if (SectionItemOf(entry)->IsChanged()) return true;
  }
  return false;
}

}  // namespace Global
