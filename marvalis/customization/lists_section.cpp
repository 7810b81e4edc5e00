/*
 * Turns the section's record text into lists of node trees, serves them to clients by name, id or
 * position, and gathers their changes for a commit. Loading reads each list with a ListTextReader,
 * which builds the tree row by row and enters nodes through AttachChild. The finished sequence is
 * published as a snapshot that is replaced whole and not edited, so a caller holding an older one
 * can go on reading it. The lists and nodes inside are shared between snapshots, and their values
 * are read and changed under the one tree lock. Removal only marks a list; the commit's reply
 * drops it and gives new nodes their server ids.
 */
#include "customization/lists_section.h"

#include <map>

#include "customization/list_node.h"
#include "customization/list_node_errors.h"
#include "customization/section_maker.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr const WCHAR* kEmptyParameter = u"Unexpected empty parameter.";

// Null counts as empty. For "  Red " the first loop moves to "R" and the second cuts the length
// from 4 to 3; a text of blanks only gives an empty string.
CBstr Trimmed(const WCHAR* text) {
  const WCHAR* begin = text ? text : u"";
  while (*begin && iswspace(*begin)) ++begin;
  int length = lstrlenW(begin);
  while (length > 0 && iswspace(begin[length - 1])) --length;
  return CBstr(begin, length);
}

// Only the first letter counts, so "Yes" and "y" are both true; null and empty are false.
bool IsYes(const WCHAR* text) { return text && (*text == u'Y' || *text == u'y'); }

// Reads leading decimal digits with an optional sign, so "-2" gives -2 and "12a" gives 12. Null,
// empty and non-numeric texts give 0, which callers cannot tell from a real 0.
LONG Number(const WCHAR* text) { return text && *text ? static_cast<LONG>(wcstol(text, nullptr, 10)) : 0; }

// The loaded columns of one node row: the row's FIELDS under the names the column record gives.
struct ColumnNames {
  std::map<std::u16string, std::u16string> itemOf;  // column name (upper case) -> the rows' item name
  const WCHAR* Value(const CFRec& fields, const WCHAR* column) const {
    // If the column record says that item C1 holds LS_NAME, a request for LS_NAME reads C1. A
    // column it does not list is looked up under its own name.
    auto found = itemOf.find(column);
    return fields.GetValue(found == itemOf.end() ? column : reinterpret_cast<const WCHAR*>(found->second.c_str()));
  }
};

// Reads one list's text, once. The methods share rows_, the place in the text, and pending_, which
// tells whether rows_ stands on a row that has not been entered in the tree yet.
class ListTextReader {
 public:
  ListTextReader(const ListTreeLock& lock, const CRemApiLinkXPtr& link, const CBstr& key)
      : lock_(lock), link_(link), key_(key) {}

  // Expects the column record first, then the root's row, then the rows below it. The column
  // record must come first because each row's values are found through it.
  HRESULT Read(const WCHAR* text, CComPtr<CCustomizationList>& list) {
    rows_.Open(text ? text : u"");
    if (rows_.ReadRecord() != 1) return ListNodeError(KxOLE_UNEXPECTED, kEmptyParameter);
    for (int i = 0; i < rows_.GetNumberOfAttributes(); ++i) {
      columns_.itemOf[std::u16string(Trimmed(rows_.GetValuePos(i)).GetString())] =
          Trimmed(rows_.GetAttributeName(i)).GetString();
    }
    if (rows_.ReadRecord() != 1) return ListNodeError(KxOLE_UNEXPECTED, kEmptyParameter);
    HRESULT hr = CCustomizationList::Create(lock_, link_, key_, list);
    if (FAILED(hr)) return hr;
    CComPtr<CCustomizationListNode> root;
    hr = CCustomizationListNode::Create(lock_, link_, key_, root);
    if (FAILED(hr)) return hr;
    CFRec fields(rows_.GetValue(u"FIELDS"));
    if (fields.ReadRecord() != 1) return ListNodeError(KxOLE_UNEXPECTED, kEmptyParameter);
    {
      ListTreeGuard guard(*lock_);
      root->MakeLoadedLocked(Number(rows_.GetValue(u"ID")), Trimmed(columns_.Value(fields, u"LS_NAME")),
                             columns_.Value(fields, u"LS_SYSTEM"));
      const WCHAR* order = columns_.Value(fields, u"LS_VIEW_ORDER");
      // An empty order leaves the default of 10000, which puts the node behind the ordered ones;
      // reading it as 0 would put it in front.
      if (order && *order) root->SetOrderLocked(Number(order));
      list->SetRootLocked(root, true);
    }
    ApplyFlags(root, fields, true);
    pending_ = rows_.ReadRecord() == 1;
    return ReadBelow(root);
  }

 private:
  void ApplyFlags(CCustomizationListNode* node, const CFRec& fields, bool root) {
    node->SetIsTemplate(IsYes(columns_.Value(fields, u"IS_TEMPLATE")) ? VARIANT_TRUE : VARIANT_FALSE);
    if (root) node->SetHideInCust(IsYes(columns_.Value(fields, u"HIDE_IN_CUST")) ? VARIANT_TRUE : VARIANT_FALSE);
    const WCHAR* letter = columns_.Value(fields, u"LS_SYSTEM");
    // The letter is passed on in upper case, so "s" becomes "S". With no letter the text is empty
    // and the node's type is cleared, replacing its default of S.
    WCHAR type[2] = {letter && *letter ? static_cast<WCHAR>(KxCharUpper(*letter)) : u'\0', 0};
    CComBSTR typeText(type);
    node->SetType(typeText);
  }

  // Enters rows under the father for as long as they name it, and calls itself for each new child.
  // Rows must come depth first. With root 1 and rows 2 (father 1), 3 (father 2) and 4 (father 1),
  // node 3 is entered under 2; row 4 then matches neither 3 nor 2, so both calls return and the
  // root's loop takes it.
  HRESULT ReadBelow(CCustomizationListNode* father) {
    while (pending_) {
      CFRec fields(rows_.GetValue(u"FIELDS"));
      if (fields.ReadRecord() != 1) return ListNodeError(KxOLE_UNEXPECTED, kEmptyParameter);
      LONG fatherId = 0;
      {
        ListTreeGuard guard(*lock_);
        fatherId = father->IdLocked();
      }
      // The row belongs higher up. It is left pending, so that the caller's loop looks at the same
      // row again.
      if (Number(columns_.Value(fields, u"LS_FATHER_ID")) != fatherId) return S_OK;
      CComPtr<CCustomizationListNode> child;
      HRESULT hr = CCustomizationListNode::Create(lock_, link_, key_, child);
      if (FAILED(hr)) return hr;
      {
        ListTreeGuard guard(*lock_);
        child->MakeLoadedLocked(Number(rows_.GetValue(u"ID")), Trimmed(columns_.Value(fields, u"LS_NAME")),
                                columns_.Value(fields, u"LS_SYSTEM"));
        const WCHAR* order = columns_.Value(fields, u"LS_VIEW_ORDER");
        // Must be set before AttachChild, which fixes the child's place among its siblings by
        // order and name.
        if (order && *order) child->SetOrderLocked(Number(order));
      }
      CComVariant item(static_cast<IDispatch*>(static_cast<ICustomizationListNode3*>(child.p)));
      hr = father->AttachChild(item, nullptr);
      if (FAILED(hr)) return hr;
      {
        ListTreeGuard guard(*lock_);
        // Cleared after the attach, so that a freshly loaded tree does not count as changed.
        father->SetUpdatedLocked(false);
        child->SetUpdatedLocked(false);
      }
      ApplyFlags(child, fields, false);
      // The next row is fetched before going down, because the call for the child starts by
      // looking at the current row. Below zero is malformed text, 0 is the end and 1 is another
      // row.
      const int read = rows_.ReadRecord();
      if (read < 0) return ListNodeError(KxOLE_UNEXPECTED, kEmptyParameter);
      pending_ = read == 1;
      hr = ReadBelow(child);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  ListTreeLock lock_;
  // Held by reference, so the link given to the constructor must outlive the reader.
  const CRemApiLinkXPtr& link_;
  CBstr key_;
  CFRec rows_;
  ColumnNames columns_;
  bool pending_ = false;
};

}  // namespace

// One mutex is made for the section, and its lists and nodes share ownership of it. A node that a
// client keeps after the section is gone can still lock it.
CCustomizationLists::CCustomizationLists()
    : CSnapshotSection(u"Lists"), tree_(std::make_shared<ListTreeMutex>()) {}

// Swaps in a new data object under the section lock; a reader that already took the old one keeps
// it unchanged. The callers here hold the tree lock, so the order is tree lock first, then section
// lock.
void CCustomizationLists::Publish(std::vector<CComPtr<CCustomizationList>> lists) {
  auto data = std::make_shared<CustomizationListsData>();
  data->lists = std::move(lists);
  SectionLock lock(sectionLock_);
  snapshot_ = std::move(data);
}

HRESULT CCustomizationLists::ClearSection() {
  return SectionOperation([&]() -> HRESULT {
    ListTreeGuard guard(*tree_);
    Publish({});
    return S_OK;
  });
}

HRESULT CCustomizationLists::LoadSection(const VARIANT& section) {
  if (section.vt == VT_EMPTY) return E_NOTIMPL;
  if (section.vt != VT_BSTR) return E_INVALIDARG;
  return ParseSectionText(section.bstrVal ? section.bstrVal : u"");
}

HRESULT CCustomizationLists::ReadList(const WCHAR* nodesText, const CRemApiLinkXPtr& link, const CBstr& key,
                                      CComPtr<CCustomizationList>& list) {
  ListTextReader reader(tree_, link, key);
  return reader.Read(nodesText, list);
}

HRESULT CCustomizationLists::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT {
    CFRec record(text ? text : u"");
    if (record.ReadRecord() != 1) return ListNodeError(KxOLE_UNEXPECTED, kEmptyParameter);
    const CBstr digest(record.GetValue(u"DIGEST"));
    const CRemApiLinkXPtr link = LinkCopy();
    const CBstr key = ProjectKeyCopy();
    // Lists are collected here and published only when the whole text has been read. A malformed
    // record or a failed list returns early and leaves the former lists and digest in place.
    std::vector<CComPtr<CCustomizationList>> lists;
    CFRec data(record.GetValue(u"DATA"));
    for (;;) {
      const int read = data.ReadRecord();
      if (read < 0) return ListNodeError(KxOLE_UNEXPECTED, kEmptyParameter);
      if (read == 0) break;
      CComPtr<CCustomizationList> list;
      const HRESULT hr = ReadList(data.GetValue(u"Nodes"), link, key, list);
      if (FAILED(hr)) return hr;
      lists.push_back(list);
    }
    ListTreeGuard guard(*tree_);
    Publish(std::move(lists));
    SetDigest(digest);
    return S_OK;
  });
}

HRESULT CCustomizationLists::GetChangesText(CBstr& changes) {
  return SectionOperation([&]() -> HRESULT {
    auto data = Current();
    CBstr text;
    ListTreeGuard guard(*tree_);
    for (const auto& list : data->lists) {
      const CBstr nodes = list->ChangesTextLocked();
      // A list with nothing to send gives an empty text and gets no record, so an unchanged
      // section yields an empty string.
      if (nodes.IsEmpty()) continue;
      CFRec record;
      record.AddItem(u"Name", list->NameLocked());
      record.AddItem(u"Nodes", nodes);
      text += record.GetRecordString();
    }
    changes = text;
    return S_OK;
  });
}

HRESULT CCustomizationLists::IsSectionChanged(bool& changed) {
  return SectionOperation([&]() -> HRESULT {
    auto data = Current();
    ListTreeGuard guard(*tree_);
    changed = false;
    for (const auto& list : data->lists) changed = changed || list->HasChangesLocked();
    return S_OK;
  });
}

// The reply pairs each client-made id with the server's, for example OLD_ID -1 with ID 501, and
// the lists re-key their nodes from that map. An empty reply is accepted: the map stays empty, but
// deleted lists are still dropped and the others still finish their commit.
HRESULT CCustomizationLists::ApplyCommitReply(BSTR reply) {
  return SectionOperation([&]() -> HRESULT {
    std::map<LONG, LONG> newIds;
    if (reply && *reply) {
      CFRec record(reply);
      if (record.ReadRecord() != 1) return ListNodeError(KxOLE_UNEXPECTED, kEmptyParameter);
      CFRec pairs(record.GetValue(u"DIFF"));
      while (pairs.ReadRecord() == 1) {
        const WCHAR* id = pairs.GetValue(u"ID");
        const WCHAR* old = pairs.GetValue(u"OLD_ID");
        if (!id || !*id || !old || !*old) continue;
        newIds[Number(old)] = Number(id);
      }
    }
    ListTreeGuard guard(*tree_);
    // Taken under the tree lock, so a list that AddList publishes from another thread cannot be
    // lost between this read and the Publish below.
    auto data = Current();
    std::vector<CComPtr<CCustomizationList>> kept;
    for (const auto& list : data->lists) {
      if (list->IsDeletedLocked()) continue;
      list->ApplyCommitLocked(newIds);
      kept.push_back(list);
    }
    Publish(std::move(kept));
    return S_OK;
  });
}

// An existing name, in any case, is not an error: the list is handed back, undeleted if need be.
// Only its root is undeleted, so nodes below that were deleted with it stay so.
HRESULT CCustomizationLists::AddList(BSTR Name, ICustomizationList** pVal) {
  return KxMethod(this, "AddList", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    const CBstr name = Trimmed(Name);
    if (name.IsEmpty()) return E_INVALIDARG;
    const CRemApiLinkXPtr link = LinkCopy();
    const CBstr key = ProjectKeyCopy();
    ListTreeGuard guard(*tree_);
    auto data = Current();
    for (const auto& list : data->lists) {
      if (lstrcmpiW(list->NameLocked().GetString(), name.GetString()) != 0) continue;
      if (CCustomizationListNode* root = list->RootLocked()) {
        const HRESULT hr = root->PutDeletedLocked(false);
        if (FAILED(hr)) return hr;
      }
      return list->QueryInterface(KxIidOf<ICustomizationList>(), reinterpret_cast<void**>(pVal));
    }
    CComPtr<CCustomizationList> list;
    HRESULT hr = CCustomizationList::Create(tree_, link, key, list);
    if (FAILED(hr)) return hr;
    CComPtr<CCustomizationListNode> root;
    hr = CCustomizationListNode::Create(tree_, link, key, root);
    if (FAILED(hr)) return hr;
    root->MakeNewLocked(name);
    list->SetRootLocked(root, false);
    // Works on a copy because other threads may be reading the published vector without the tree
    // lock.
    std::vector<CComPtr<CCustomizationList>> lists = data->lists;
    lists.push_back(list);
    Publish(std::move(lists));
    return list->QueryInterface(KxIidOf<ICustomizationList>(), reinterpret_cast<void**>(pVal));
  });
}

HRESULT CCustomizationLists::RemoveList(BSTR Name) {
  return KxMethod(this, "RemoveList", [&]() -> HRESULT {
    auto data = Current();
    ListTreeGuard guard(*tree_);
    for (const auto& list : data->lists) {
      if (lstrcmpiW(list->NameLocked().GetString(), Name ? Name : u"") != 0) continue;
      CCustomizationListNode* root = list->RootLocked();
      // The list stays in the snapshot, marked through its root, so that GetChangesText can still
      // report it. An unknown name succeeds and does nothing.
      return root ? root->PutDeletedLocked(true) : S_OK;
    }
    return S_OK;
  });
}

HRESULT CCustomizationLists::get_List(VARIANT Param, ICustomizationList** pVal) {
  return KxMethod(this, "get_List", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (Param.vt != VT_BSTR && Param.vt != VT_I4) return E_INVALIDARG;
    auto data = Current();
    CComPtr<CCustomizationList> found;
    {
      ListTreeGuard guard(*tree_);
      for (const auto& list : data->lists) {
        // A string is compared with the names of live lists, ignoring case. A number is the id of
        // a node that the list has registered, not a position; get_ListByCount takes positions.
        const bool match = Param.vt == VT_BSTR
                               ? !list->IsDeletedLocked() &&
                                     lstrcmpiW(list->NameLocked().GetString(), Param.bstrVal ? Param.bstrVal : u"") == 0
                               : list->FindByIdLocked(Param.lVal) != nullptr;
        if (match) {
          found = list;
          break;
        }
      }
    }
    if (!found) return ListNodeError(KxOLE_GENERROR, u"The specified customization list doesn't exist.");
    return found->QueryInterface(KxIidOf<ICustomizationList>(), reinterpret_cast<void**>(pVal));
  });
}

HRESULT CCustomizationLists::get_Count(LONG* pVal) {
  return KxMethod(this, "get_Count", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(Current()->lists.size());
    return S_OK;
  });
}

HRESULT CCustomizationLists::get_ListByCount(LONG Count, ICustomizationList** pVal) {
  return KxMethod(this, "get_ListByCount", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    auto data = Current();
    // Positions start at 1. The range test and the access use the same snapshot, so a list added
    // or dropped meanwhile cannot make the index invalid.
    if (Count < 1 || static_cast<size_t>(Count) > data->lists.size()) return E_INVALIDARG;
    return data->lists[Count - 1]->QueryInterface(KxIidOf<ICustomizationList>(), reinterpret_cast<void**>(pVal));
  });
}

HRESULT CCustomizationLists::get_IsListExist(BSTR ListName, VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_IsListExist", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = VARIANT_FALSE;
    const CBstr name = Trimmed(ListName);
    if (name.IsEmpty()) return E_INVALIDARG;
    auto data = Current();
    ListTreeGuard guard(*tree_);
    for (const auto& list : data->lists) {
      if (lstrcmpiW(list->NameLocked().GetString(), name.GetString()) == 0) *pVal = VARIANT_TRUE;
    }
    return S_OK;
  });
}

namespace Global {

HRESULT MakeListsSection(IUnknown** object, CCustomizationSection** section) {
  return MakeCustomizationSection<CCustomizationLists>(object, section);
}

}  // namespace Global
