// CItemsSection<Data>: a snapshot section whose items keep their own changes.
// The section's change text is the items' records in the snapshot's order, and
// it has changed when any item has. Keyed sections read their text into a map
// of items by name with ParseKeyedItems.
#pragma once

#include <memory>

#include "customization/section_items.h"
#include "customization/section_text.h"
#include "customization/snapshot_section.h"
#include "runtime/errors/make_error.h"

template <class Data> class CItemsSection : public CSnapshotSection<Data> {
public:
  HRESULT GetChangesText(CBstr &changes) override {
    return SectionOperation([&]() -> HRESULT {
      return Global::SectionItemsChangesText(*this->Current(), changes);
    });
  }
  HRESULT IsSectionChanged(bool &changed) override {
    changed = Global::AnySectionItemChanged(*this->Current());
    return S_OK;
  }

protected:
  using CSnapshotSection<Data>::CSnapshotSection;

  // Reads text into a new map of Item by name (a later row of one name replaces
  // the earlier) and publishes it with the text's digest: the code cannotLoad
  // for a text without a record, the reader's or an item's error otherwise; a
  // failure leaves the section as it was.
  template <class Item>
  HRESULT ParseKeyedItems(const WCHAR *text, LONG cannotLoad) {
    return SectionOperation([&]() -> HRESULT {
      CSectionText read;
      HRESULT hr = Global::ReadSectionText(CBstr(text ? text : u""), read);
      if (FAILED(hr))
        return hr;
      if (hr == S_FALSE)
        return Global::MakeKxError(cannotLoad, GUID_NULL, GUID_NULL);
      CRemApiLinkXPtr link;
      CBstr projectKey;
      this->BindingCopy(link, projectKey);
      auto next = std::make_shared<Data>();
      hr = Global::ReadSectionItems<Item>(read, link, projectKey, *next);
      if (FAILED(hr))
        return hr;
      this->Publish(std::move(next), read.digest);
      return S_OK;
    });
  }
};
