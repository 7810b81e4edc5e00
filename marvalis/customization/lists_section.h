// CCustomizationLists (coclass CustomizationLists): the customization's lists section, the
// project's value lists in the order they were loaded or added, filled from the section text
// "Lists" and committed as the item "Lists". Deleted lists stay until a commit.
//
// A new server link changes only the link: the lists stay. Only InitializeSection, ClearSection
// and a load empty the section.
//
// Threads: the sequence of lists is one snapshot (snapshot_section.h): a load reads the whole
// text into new lists and swaps them in only when it succeeded, so a failed load leaves the
// section as it was, and a reader on another thread sees the whole old or the whole new section.
// The lists, their maps, trees and nodes share one tree lock (list_tree.h), taken before the
// snapshot lock and never held while the root, another section or the server is called.
#pragma once

#include <memory>
#include <vector>

#include "customization/customization_list.h"
#include "customization/list_tree.h"
#include "customization/snapshot_section.h"
#include "customization_lists.h"
#include "kx/com/coclass.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

struct CustomizationListsData {
  std::vector<CComPtr<CCustomizationList>> lists;
};

class CCustomizationLists : public IDispatchImpl<ICustomizationLists>,
                            public KxSupportErrorInfoOf<CCustomizationLists>,
                            public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<CCustomizationLists>,
                            public ICustomizationListsInternal,
                            public CSnapshotSection<CustomizationListsData> {
  KX_COCLASS(CCustomizationLists, CustomizationLists)

 public:
  CCustomizationLists();

  // The rest of the section contract (the record item is "Lists").
  using CSnapshotSection::LoadSection;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;

  // VT_BSTR is parsed; VT_EMPTY is E_NOTIMPL (the lists are loaded only from a text); any other
  // type E_INVALIDARG.
  [[nodiscard]] HRESULT LoadSection(const VARIANT& section);
  // DIGEST becomes the digest; DATA holds one record per list ("Name", "Nodes"). 5000 for a text
  // without a record; the first failing list fails the load and leaves the section as it was.
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;
  // Empties the section.
  HRESULT ClearSection();

  // ICustomizationLists
  HRESULT AddList(BSTR Name, ICustomizationList** pVal) override;
  HRESULT RemoveList(BSTR Name) override;
  HRESULT get_List(VARIANT Param, ICustomizationList** pVal) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_ListByCount(LONG Count, ICustomizationList** pVal) override;
  HRESULT get_IsListExist(BSTR ListName, VARIANT_BOOL* pVal) override;

  // ICustomizationListsInternal: after a lists commit, the answer's lists item. Deleted nodes
  // leave their fathers, lists whose root is deleted leave the section, the DIFF pairs
  // {ID, OLD_ID} re-key the nodes and every updated flag is cleared. 5000 for a non-empty reply
  // without a record.
  HRESULT ApplyCommitReply(BSTR reply) override;

  const ListTreeLock& TreeLock() const { return tree_; }

 private:
  // Reads one list's "Nodes" text into a new list.
  HRESULT ReadList(const WCHAR* nodesText, const CRemApiLinkXPtr& link, const CBstr& key,
                   CComPtr<CCustomizationList>& list);
  void Publish(std::vector<CComPtr<CCustomizationList>> lists);

  ListTreeLock tree_;
};

namespace Global {

// The lists section alone, for the fixtures and benchmarks that make it without a root.
HRESULT MakeListsSection(IUnknown** object, CCustomizationSection** section);

}  // namespace Global
