// CFactoryComPart: what the COM members every factory class shares (IBaseFactory and its
// numbered interfaces, copy and paste, subtypes, _IBaseFactory and the internal interfaces)
// reach. The factory levels forward those members here through the generated forwarding
// templates; each runs through the object model's method boundary (KxPartMethod: its log record,
// and an exception of a callee becomes an HRESULT with error information, with the factory's
// lock released) and calls the operation of the same role of the factory's CBaseFactory part,
// with the factory itself as the owner where one is asked.
//
// NewList builds the factory's list (factory_com_part_lists.cpp) with the list maker of the
// factory's entity class. The members whose work belongs to objects not built yet (the check-in)
// fail with E_NOTIMPL "... is not available yet." until those come.
#pragma once

#include "framework/children_lists.h"
#include "framework_factories.h"
#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"
#include "runtime/com/method_boundary.h"

class CBaseFactory;
class CRemApiLinkXPtr;
struct FactoryListArguments;

namespace Global {

// E_NOTIMPL "<member> of the <table> factory is not available." ("of this factory" without a
// table) with error information from `source` for `iid`: a member the factory's class leaves open.
[[nodiscard]] HRESULT FactoryMemberLeftOpen(const CBaseFactory& factory, const WCHAR* member, const CLSID& source,
                                            REFIID iid);

}  // namespace Global

// Makes the factory list of one entity class (CreateFactoryList<T>, factory_list.h).
typedef HRESULT (*FactoryListMaker)(const FactoryListArguments& arguments, IList** list);
// Makes a new factory object of one factory class with one reference, and gives its data part
// (KxMakeFactoryLike<T>, factory_com_levels.h); `like` is the factory asking.
typedef HRESULT (*FactoryMaker)(const CBaseFactory& like, CComPtr<IUnknown>& made, CBaseFactory*& data);

class CExtensionsAggregator;

// The members whose one shared body only some factory classes answer with; a class names them in
// its coclass (shared(...)), which its skeleton states as kSharedFactoryMembers. The others answer
// "<member> of the <table> factory is not available." until their own bodies come.
struct KxSharedFactoryMembers {
  static constexpr unsigned kMailEx = 1u << 0;
  static constexpr unsigned kViewVersion = 1u << 1;
  static constexpr unsigned kCheckedOutEntitiesCount = 1u << 2;
  static constexpr unsigned kCheckOutEntities = 1u << 3;
  static constexpr unsigned kUndoCheckOutEntities = 1u << 4;
};

// The shared members a factory class names; none for a class that states nothing.
template <class TFactory>
constexpr unsigned KxSharedMembersOf() {
  if constexpr (requires { TFactory::kSharedFactoryMembers; }) {
    return TFactory::kSharedFactoryMembers;
  } else {
    return 0;
  }
}

namespace Global {

// The parent-key field an extensible factory's extension objects name: the first of them that
// answers IFactoryExtensionOwnerField is asked; without one, CGenException 1002 "Get owner id field
// name not supported in factory extension." is raised, and a failure of its call is raised as a
// COM error.
CBstr AskExtensionOwnerIdField(CExtensionsAggregator& extensions);

}  // namespace Global

class CFactoryComPart {
 public:
  // factory: the factory's data part; owner: its IDispatch (not counted); source: its coclass;
  // progId and iid: its ProgID (null when not registered) and default interface, the source and
  // interface of the errors of its members. makeList: the list maker of the factory's entity class;
  // makeFactory: the maker of a new factory of the factory's class (none: no child factories);
  // shared: the KxSharedFactoryMembers the class answers with their shared bodies.
  CFactoryComPart(CBaseFactory& factory, IDispatch* owner, const CLSID& source, const char16_t* progId,
                  REFIID iid, FactoryListMaker makeList, FactoryMaker makeFactory = nullptr, unsigned shared = 0)
      : factory_(factory),
        owner_(owner),
        source_(source),
        site_{owner, progId, iid},
        makeList_(makeList),
        makeFactory_(makeFactory),
        shared_(shared) {}
  CFactoryComPart(const CFactoryComPart&) = delete;
  CFactoryComPart& operator=(const CFactoryComPart&) = delete;

  // ---- IBaseFactory ----
  HRESULT get_Item(VARIANT id, IDispatch** item);
  // The root folder of a folder factory whose root is its item 1 (the release and library
  // folders): the factory's own Item with the id 1 as VT_I4; its failure is answered, any success
  // becomes S_OK.
  HRESULT get_Root(IDispatch** root);
  // The field objects of the factory's table, from the project's system fields, under the
  // factory's lock; 1021 when the factory is not bound.
  HRESULT get_Fields(IList** fields);
  // The list of a filter text. Leading "[force_refresh]" (any case) bypasses the list cache and
  // refreshes through QueryIds; leading "[include_step_params]" is cut from the cache key but sent.
  // "[empty]" makes an empty object-mode list without asking the server; a text that keeps the
  // hierarchy makes a hierarchical list. A factory with a list name field (the child and tree
  // factories) first has its filter object order the text by that field (Text kept unless the
  // filter answers exactly S_OK; no filter object, or one without _IKxFilterInternal, keeps it);
  // any exception on that road is 0x80041388 "Unknown error". New lists are cached under the text unless the text's
  // marks keep it out (list_filter_marks.h). The factory's lock is held for the fetch, the list
  // and the cache store, never while the listed entities or other factories are told.
  HRESULT NewList(BSTR filter, IList** list);
  // NewList's operation with a grouping manager (any object answering IGroupingManager; another
  // object or null hands none) given to the fetch. The cache key does not depend on it.
  HRESULT NewList(BSTR filter, IUnknown* grouping, IList** list);
  // In the body the factory's class chose (factory_com_part_add_item.cpp). The new entity of a
  // null item data is a virtual entity made while the factory's adding flag is set, after the add
  // check and with the cached lists dropped, offered to the connection's OnAddingItem (a refusal
  // releases it: 1800).
  //   kNewEntity: E_POINTER; E_INVALIDARG for an empty item data (also by reference); another
  //     value belongs to the factories that create their entities on the server at once
  //     (E_NOTIMPL).
  //   kOwned: E_INVALIDARG for an empty item data (also by reference), then 0x80040057
  //     "Unexpected empty parameter." for a null one on a factory without owner, then E_POINTER;
  //     the cached lists dropped; any other item data: S_OK and no item.
  //   kSimpleKey: E_POINTER; the cached lists dropped; then E_INVALIDARG for an empty item data,
  //     and S_OK without item for any other than null.
  HRESULT AddItem(VARIANT itemData, IDispatch** item);
  // A class with the owner check on removals (ownerCheckedRemoval) whose CheckOwnerTypePermission
  // is false: 0x8004058E "You do not have the required permissions to execute this action."
  // before anything is announced or sent. Else the factory part's removal.
  HRESULT RemoveItem(VARIANT itemKey);
  HRESULT get_Filter(IDispatch** filter);
  HRESULT get_History(IDispatch** history);
  HRESULT get_FetchLevel(BSTR name, SHORT* level);
  HRESULT put_FetchLevel(BSTR name, SHORT level);

  // ---- IBaseFactory2, IBaseFactory3 ----
  // E_NOTIMPL for a table without grouping (whatever the out pointer), then E_POINTER, then the
  // factory part's grouping manager.
  HRESULT get_GroupingManager(IDispatch** manager);
  // Whether the factory's table offers grouping (grouping_tables.h).
  HRESULT get_GroupingSupported(VARIANT_BOOL* supported);
  // Refuses every VARIANT: a factory is bound to its project only by its connection, through
  // IKxFactoryLinkBinding; a number or an object handed in by a client binds nothing. Its log
  // record is "InitializeFactory".
  HRESULT InitializeFactoryEx(VARIANT binding);

  // ---- ISupportEntitySubtypes ----
  // E_FAIL when unbound; else the entity subtypes of the table, built once under the factory's
  // lock and kept for the factory's life.
  HRESULT get_Subtypes(IList** subtypes);
  // E_POINTER, the out set to null, E_FAIL when unbound; then the first subtype of the built list
  // whose id equals `id` without regard to case, else the project data's subtype of the table
  // (5100 "The specified subtype does not exist."). The built list is taken under the factory's
  // lock and scanned after leaving it.
  HRESULT GetSubtype(BSTR id, IDispatch** subtype);
  // A plain list holding a copy of every item of `source` (not taken over), in order; the first
  // failing step ends it with that HRESULT and nothing handed out.
  HRESULT CopyToPlainList(IList* source, IList** copy);
  // CopyToPlainList's work, for a caller already inside a member's boundary.
  static HRESULT CopyItemsToPlainList(IList* source, IList** copy);

  // ---- ISupportCopyPaste .. ISupportCopyPaste4 ----
  // `path` and `orderId` are not used.
  HRESULT CopyToClipBoard(BSTR ids, LONG mode, BSTR path, BSTR* clipboard);
  HRESULT PasteFromClipBoard(BSTR clipboard, BSTR target, LONG mode, LONG orderId);
  HRESULT PasteFromClipBoardEx(BSTR clipboard, BSTR target, LONG mode, LONG orderId, BSTR* result);
  // VARIANT_FALSE first; S_FALSE for a null text, else the factory part's same-project test, S_OK.
  HRESULT PasteToCurrentProject(BSTR clipboard, VARIANT_BOOL* current);
  HRESULT get_PasteToCurrentProject(BSTR clipboard, VARIANT_BOOL* current) {
    return PasteToCurrentProject(clipboard, current);
  }

  // ---- _IBaseFactory ----
  HRESULT ListRefresh(BSTR text, VARIANT* ids);
  HRESULT RemoveCachedList(BSTR key);
  HRESULT GetCachedList(BSTR filter, IList** list);
  HRESULT PutCachedList(BSTR filter, IList* list);

  // ---- the hierarchy members ----
  // The ancestors of the item `ancestorId` (factory_com_part_ancestors.cpp): "GetAncestors" with
  // the list request of no filter (IDS, FIELDS when the factory has field names, ID, TABLE_NAME;
  // no LIMIT) sent without the factory's lock; the reply read as a list reply of the factory and
  // the list of its ids copied into a plain list under the lock; the other tables' records
  // forwarded after it. The entities come in the reply's order.
  HRESULT GetAncestors(BSTR ancestorId, IList** list);
  // The grouped list entry: NewList of the text with the grouping manager, as IDispatch. With a
  // null out pointer the list is built, released and E_POINTER answered.
  HRESULT NewListForGrouping(BSTR filter, IUnknown* grouping, IDispatch** list);
  // One list per parent, in the parents' order (factory_com_part_children.cpp): a copy of
  // `filter` narrowed to the parents on the class's parent-key field ("(C) AND (3 Or 7)"), grouped
  // by that field through the factory's grouping manager in one request; each parent's list is a
  // factory list of its group's ids (a hierarchy list when the caller's text keeps the hierarchy)
  // bound to the parent's child factory and carrying the caller's filter text; a parent without a
  // group, or listed again, gets an empty one. E_INVALIDARG for a null or foreign filter, a null
  // parents list or a parent that is no entity; 1341 for a class without parent-key field; both
  // before anything is sent. No parents: an empty list, nothing sent.
  HRESULT GetChildrenLists(IKxFilter* filter, IList* parents, IList** lists);
  // A new factory of the factory's class whose owner is `parent` (any interface of an entity
  // answering _IBaseFieldInternal2: its key text and type code), bound by the new factory's
  // InitializeChildFactory with this factory's field type, owner-virtual flag and link. E_POINTER
  // for a null out before the parent is touched; E_NOTIMPL for a null parent or one without
  // _IBaseFieldInternal2; the binding's failure otherwise, the new factory then destroyed. No log
  // record and no error information of its own; runs inside the caller's boundary.
  HRESULT CreateChildFactory(IUnknown* parent, IDispatch** child);
  // Global::LockListItems: the server locks of the list's entities in one "ObjectLock"; no log
  // record.
  HRESULT LockList(IList* entities);

  // ---- IVersionedEntitiesFactory (factory_com_part_versions.cpp) ----
  // Each answers "<member> of the <table> factory is not available." for a class that does not
  // share it (KxSharedFactoryMembers). The shared ViewVersion answers E_NOTIMPL, `item` untouched.
  HRESULT ViewVersion(VARIANT key, LONG version, IDispatch** item);
  // Global::GetCheckedOutEntitiesCount; no log record.
  HRESULT get_CheckedOutEntitiesCount(LONG* count);
  // Global::CheckInEntities, for every versioned factory; no log record.
  HRESULT CheckInEntities(IList* items, BSTR comments);
  // Global::CheckOutEntities; no log record.
  HRESULT CheckOutEntities(IList* items, BSTR comments);
  // Global::UndoCheckOutEntities, the installed undo.
  HRESULT UndoCheckOutEntities(IList* items);

  // ---- IBaseFactoryEx, IMailableFactory (factory_com_part_mail.cpp) ----
  // The factory's items mailed in one "MailEntity" request (Global::MailFactoryItems) under the
  // factory's lock; log record "Mail". Every class answers it with this body.
  HRESULT Mail(VARIANT items, BSTR sendTo, BSTR sendCc, KxMAIL_FLAGS option, BSTR subject, BSTR comment);
  // Mail with SendBcc and the decimal "priority" appended; log record "MailEx". A class that does
  // not share it (KxSharedFactoryMembers::kMailEx) answers "MailEx of the <table> factory is not
  // available.".
  HRESULT MailEx(VARIANT items, BSTR sendTo, BSTR sendCc, BSTR sendBcc, KxMAIL_FLAGS option, BSTR subject,
                 KxAPI_MAIL_PRIORITIES priority, BSTR comment);

  // ---- ISearchableFactory (factory_com_part_search.cpp) ----
  // A new SearchOptions object on every call, bound to the factory's link; E_POINTER for a null
  // out, the creation's failure otherwise.
  HRESULT CreateSearchOptions(IDispatch** options);
  // The search with the factory's SearchLimit.
  HRESULT Search(BSTR query, IDispatch* options, IList** list);
  // The search routine: E_POINTER; a query over 255 characters 0x80040057 "Cannot search for
  // strings longer than 255 characters"; options without ISearchOptions E_INVALIDARG without
  // error information; both before anything is sent. Then "TextSearch" with TableName
  // (GetSearchTableName), PATTERN, FIELDS (GetFieldNamesText), LIMIT and, with options, Options
  // (their Text; empty when it fails); the reply read as the factory's list reply and the ids
  // found made a new flat list of the factory's entity class with no total count.
  HRESULT Search(BSTR query, IDispatch* options, LONG limit, IList** list);
  // Whether the link's session lists the factory's table among the project's searchable tables;
  // VARIANT_FALSE without a session; E_POINTER. Sends nothing.
  HRESULT IsSearchable(VARIANT_BOOL* searchable);

  CBaseFactory& Factory() const { return factory_; }
  IDispatch* Owner() const { return owner_; }
  // E_NOTIMPL with "<member> is not available yet.".
  HRESULT NotAvailable(const WCHAR* member) const;
  // E_NOTIMPL with "<member> of the <table> factory is not available." ("of this factory" without
  // a table), for a member the factory's class leaves open.
  HRESULT LeftOpen(const WCHAR* member) const;

  // Where its members run through the method boundary (KxPartMethod): the factory's object,
  // ProgID and interface.
  const KxMethodSite& Site() const { return site_; }

  // Item(Null) offered to OnAddingItem with the factory's table; a refusal releases it (1800
  // "This method is disabled by event handler."). The caller holds the adding scope (factory
  // classes whose AddItem is their own call it) and `item` is null.
  HRESULT OfferNewItem(IDispatch** item);

 private:
  // GetChildrenLists' work inside its boundary (factory_com_part_children.cpp): the lists of the
  // grouped request go through childLists, keyed by their parent's id text.
  HRESULT BuildChildrenLists(IKxFilter* filter, IList* parents, IList** lists, ChildListMap& childLists);
  // The grouped request's groups turned into lists in childLists, under their group's value; a
  // group whose value is no parent's id is skipped. parentIndex is filled and emptied.
  HRESULT BuildGroupedChildLists(IGroupingManager* manager, IList* parents, const CBstr& filterText,
                                 bool keepHierarchy, ChildListMap& childLists, ParentIndexMap& parentIndex);
  // The empty list of a parent without children, bound to the parent's child factory.
  HRESULT CreateEmptyChildList(IList** list, IBaseField* parent, const CBstr& filterText, bool keepHierarchy);
  HRESULT CreateChildFactoryOf(IBaseField* parent, CComPtr<IBaseFactory>& childFactory);
  // AddItem's bodies inside its boundary.
  HRESULT AddOwnedItem(const VARIANT& itemData, IDispatch** item);
  HRESULT AddSimpleKeyItem(const VARIANT& itemData, IDispatch** item);
  // NewList's work inside a member's boundary.
  HRESULT BuildList(const CBstr& filter, IUnknown* grouping, IList** list);
  // The text as the factory's filter object orders it by the name field (its
  // _IKxFilterInternal::_GetOrderByFilterText), taken only on exactly S_OK; else the text.
  CBstr OrderedByName(const CBstr& text, const WCHAR* nameField);

  CBaseFactory& factory_;
  IDispatch* owner_;
  const CLSID& source_;
  KxMethodSite site_;
  FactoryListMaker makeList_;
  FactoryMaker makeFactory_;
  unsigned shared_;
  CComPtr<IList> subtypes_;
};
