// CBaseFactory: the data part of every factory. It is bound to one connected project and knows its
// table, its entity type code, the four field-name sets of the table (fetch levels 0, 1, 2 and the
// virtual fields), its owner key and its server link. It turns a filter text into a list request,
// reads the list reply into ids and cached records, hands out and caches entity data objects,
// removes items with their events and serves copy and paste between projects.
//
// The COM class of a factory forwards its members to the operations of IKxBaseFactoryServices,
// which CBaseFactory implements; the operations marked "per class" are the concrete class's.
//
// Locks: the factory's lock is the concrete class's critical section, reached through Lock and
// Unlock. Every operation that touches the field sets, the caches or the server takes it and
// releases it on every path. The project data's lock is taken inside it. No operation notifies
// entities or forwards records to another factory while it holds the factory's lock: the list
// reply's records of other tables are handed back in the reply context and forwarded by the
// caller after its Unlock, and the entities of a refreshed id list are notified after Unlock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "connection/factory_binding.h"
#include "connection/kx_base.h"
#include "connection/project_data_ref.h"
#include "connection/project_subscriptions.h"
#include "framework/factory_member_bodies.h"
#include "framework/field_set.h"
#include "kx/comutil.h"
#include "kx/unknwn.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/strings/cbstr.h"

class CExtensibleIdPattern;
class CFRec;
class CKxBaseField;
class CObjectTypeInfo;
struct CListFilterRequest;

// Index of a grouping level -> the grouping field's name.
typedef std::map<LONG, CBstr> CGroupingMap;

// What a caller of FetchList hands in and gets back.
struct CFactoryFetchContext {
  const CBstr* filter = nullptr;      // the filter text sent as IDS
  // The filter text already read as a request (by the list building); null: the fetch reads it.
  const CListFilterRequest* request = nullptr;
  const CBstr* fieldNames = nullptr;  // the level-0 names, comma-separated; empty sends no FIELDS
  std::vector<_variant_t>* ids = nullptr;  // appended to: VT_I4 ids in reply order
  std::vector<bool>* inFilter = nullptr;   // appended to, one flag per id; may be null
  IBaseFactory** owner = nullptr;          // receives the factory's IBaseFactory (not counted)
  IUnknown* grouping = nullptr;            // the grouping manager handed to grouping items
  LONG* totalCount = nullptr;              // receives TOTAL_RESULTS_COUNT of the first id record
  // The reply's records of other tables (IsOtherTable), as record texts, in reply order. The
  // caller forwards them with ForwardOtherTableRecords after it has left the factory's lock.
  std::vector<CBstr> otherTableRecords;
};

// The argument block of ParseListReply.
struct CFactoryReplyContext {
  const CBstr* filter = nullptr;
  const CBstr* reply = nullptr;
  IBaseFactory* factory = nullptr;  // the owner of the list (not counted)
  bool grouping = false;
  CGroupingMap groupingMap;
  std::vector<_variant_t>* ids = nullptr;
  std::vector<bool>* inFilter = nullptr;
  IBaseFactory** owner = nullptr;
  IUnknown* groupingContext = nullptr;  // the grouping manager
  CFactoryFetchContext* fetch = nullptr;  // may be null: then no total count is handed out
  // The records of other tables (see CFactoryFetchContext).
  std::vector<CBstr> otherTableRecords;
};

// The internal services of a factory, in their fixed order. Implemented by CBaseFactory; the COM
// class of the factory answers QueryInterface, AddRef and Release.
struct IKxBaseFactoryServices : public IUnknown {
  static constexpr bool kKxOutsideTypeLibrary = true;  // no coclass lists it
  virtual HRESULT GetFieldNamesBstr(BSTR* names) = 0;
  virtual HRESULT InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                                    const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT InitializeChildFactory(const CObjectTypeInfo* type, LONG ownerType, const VARIANT& ownerId,
                                         bool ownerVirtual, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) = 0;
  virtual HRESULT IdToKey(const VARIANT& id, CBstr& key) = 0;
  virtual HRESULT CacheItem(const RefPtr<CKxBaseField>& entity) = 0;
  virtual HRESULT UncacheItem(const VARIANT& id) = 0;
  virtual HRESULT FindCachedItem(const VARIANT& id, RefPtr<CKxBaseField>& entity) = 0;
  virtual HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) = 0;
  virtual HRESULT FillKxFields() = 0;
  virtual HRESULT FetchList(CFactoryFetchContext& context) = 0;
  // Returns the grouping flag; raises _com_error on a record text it cannot read.
  virtual bool BuildFilterRequest(const CBstr& filter, const CBstr& fieldNames, LONG limit, CFRec& request,
                                  CGroupingMap& groupingMap) = 0;
  virtual HRESULT ParseListReply(CFactoryReplyContext& context) = 0;
  virtual bool IsOtherTable(const CFRec& record) = 0;
  virtual HRESULT OnOtherTableRecord(const CRemApiLinkXPtr& link, const CBstr& record) = 0;
  virtual HRESULT NotifyRelatedChange(const CRemApiLinkXPtr& link, const CBstr& record) = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual HRESULT BeforeAddItem() = 0;
  virtual HRESULT RemoveItem(const VARIANT& ids, bool checkPermissions) = 0;
  virtual HRESULT get_Filter(IUnknown* owner, IDispatch** filter) = 0;
  virtual HRESULT get_GroupingManager(IUnknown* owner, IDispatch** manager) = 0;
  virtual HRESULT IsGroupingSupported(const CBstr& table, VARIANT_BOOL* supported) = 0;
  virtual HRESULT GetItem(const VARIANT& id, RefPtr<CKxBaseField>* entity) = 0;
  virtual HRESULT GetFetchLevel(const CBstr& name, SHORT* level) = 0;
  virtual HRESULT SetFetchLevel(const CBstr& name, SHORT level) = 0;
  virtual HRESULT GetHistory(IDispatch** history) = 0;
  virtual HRESULT get_Item(const VARIANT& id, IDispatch** item) = 0;
  virtual HRESULT QueryIds(const CBstr& filter, VARIANT* ids, std::vector<bool>* inFilter, LONG* totalCount,
                           IUnknown* grouping) = 0;
  virtual HRESULT PutCachedList(const CBstr& filter, IList* list) = 0;
  virtual HRESULT RemoveCachedLists(const CBstr& filter) = 0;
  virtual LONG SkipRemovePermissionCheck() = 0;
  virtual HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) = 0;
  virtual HRESULT AfterDeleteItems(const CBstr& ids, const CBstr& deletedIds, const CBstr& record) = 0;
  virtual HRESULT GetCacheKeyPrefix(CBstr& prefix) = 0;
  // A null clipboard text answers 1.
  virtual HRESULT PasteFromClipBoard(const WCHAR* clipboard, const CBstr& target, LONG mode, CBstr& result) = 0;
  virtual HRESULT CopyToClipBoard(const CBstr& ids, BSTR* text) = 0;
  virtual bool IsPasteToCurrentProject(const CBstr& clipboard) = 0;
  virtual LONG NotifyOwner(LONG* event, CBstr& data) = 0;
  virtual HRESULT GetFieldNamesText(CBstr& names) = 0;
  virtual HRESULT VerifyRemoveItem(IBaseField* entity, const CBstr& table, const CBstr& user) = 0;
  virtual HRESULT VerifyAddItem() = 0;
  virtual HRESULT GetColumnPrefix(CBstr& prefix) = 0;
  virtual HRESULT GetItemId(IBaseField* entity, VARIANT* id) = 0;
};
KX_DECLARE_IID(IKxBaseFactoryServices, "1DB727A0-48DF-4140-B6F0-E0940A5EE4C1");

// Every operation answers "not implemented" (E_NOTIMPL, false, 0 or nothing).
class IKxBaseFactoryServicesEmptyImpl : public IKxBaseFactoryServices {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  ULONG AddRef() override { return 0; }
  ULONG Release() override { return 0; }
  HRESULT GetFieldNamesBstr(BSTR*) override { return E_NOTIMPL; }
  HRESULT InitializeFactory(LONG, const VARIANT&, bool, const CRemApiLinkXPtr&) override { return E_NOTIMPL; }
  HRESULT InitializeChildFactory(const CObjectTypeInfo*, LONG, const VARIANT&, bool,
                                 const CRemApiLinkXPtr&) override {
    return E_NOTIMPL;
  }
  HRESULT InitNewItem(CKxBaseField*, const VARIANT&, const CRemApiLinkXPtr&) override { return E_NOTIMPL; }
  HRESULT IdToKey(const VARIANT&, CBstr&) override { return E_NOTIMPL; }
  HRESULT CacheItem(const RefPtr<CKxBaseField>&) override { return E_NOTIMPL; }
  HRESULT UncacheItem(const VARIANT&) override { return E_NOTIMPL; }
  HRESULT FindCachedItem(const VARIANT&, RefPtr<CKxBaseField>&) override { return E_NOTIMPL; }
  HRESULT CreateItemData(RefPtr<CKxBaseField>&) override { return E_NOTIMPL; }
  HRESULT FillKxFields() override { return E_NOTIMPL; }
  HRESULT FetchList(CFactoryFetchContext&) override { return E_NOTIMPL; }
  bool BuildFilterRequest(const CBstr&, const CBstr&, LONG, CFRec&, CGroupingMap&) override { return false; }
  HRESULT ParseListReply(CFactoryReplyContext&) override { return E_NOTIMPL; }
  bool IsOtherTable(const CFRec&) override { return false; }
  HRESULT OnOtherTableRecord(const CRemApiLinkXPtr&, const CBstr&) override { return E_NOTIMPL; }
  HRESULT NotifyRelatedChange(const CRemApiLinkXPtr&, const CBstr&) override { return E_NOTIMPL; }
  void Lock() override {}
  void Unlock() override {}
  HRESULT BeforeAddItem() override { return E_NOTIMPL; }
  HRESULT RemoveItem(const VARIANT&, bool) override { return E_NOTIMPL; }
  HRESULT get_Filter(IUnknown*, IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_GroupingManager(IUnknown*, IDispatch**) override { return E_NOTIMPL; }
  HRESULT IsGroupingSupported(const CBstr&, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetItem(const VARIANT&, RefPtr<CKxBaseField>*) override { return E_NOTIMPL; }
  HRESULT GetFetchLevel(const CBstr&, SHORT*) override { return E_NOTIMPL; }
  HRESULT SetFetchLevel(const CBstr&, SHORT) override { return E_NOTIMPL; }
  HRESULT GetHistory(IDispatch**) override { return E_NOTIMPL; }
  HRESULT get_Item(const VARIANT&, IDispatch**) override { return E_NOTIMPL; }
  HRESULT QueryIds(const CBstr&, VARIANT*, std::vector<bool>*, LONG*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT PutCachedList(const CBstr&, IList*) override { return E_NOTIMPL; }
  HRESULT RemoveCachedLists(const CBstr&) override { return E_NOTIMPL; }
  LONG SkipRemovePermissionCheck() override { return 0; }
  HRESULT DeleteItems(const CBstr&, CBstr&, CBstr&) override { return E_NOTIMPL; }
  HRESULT AfterDeleteItems(const CBstr&, const CBstr&, const CBstr&) override { return E_NOTIMPL; }
  HRESULT GetCacheKeyPrefix(CBstr&) override { return E_NOTIMPL; }
  HRESULT PasteFromClipBoard(const WCHAR*, const CBstr&, LONG, CBstr&) override { return E_NOTIMPL; }
  HRESULT CopyToClipBoard(const CBstr&, BSTR*) override { return E_NOTIMPL; }
  bool IsPasteToCurrentProject(const CBstr&) override { return false; }
  LONG NotifyOwner(LONG*, CBstr&) override { return E_NOTIMPL; }
  HRESULT GetFieldNamesText(CBstr&) override { return E_NOTIMPL; }
  HRESULT VerifyRemoveItem(IBaseField*, const CBstr&, const CBstr&) override { return E_NOTIMPL; }
  HRESULT VerifyAddItem() override { return E_NOTIMPL; }
  HRESULT GetColumnPrefix(CBstr&) override { return E_NOTIMPL; }
  HRESULT GetItemId(IBaseField*, VARIANT*) override { return E_NOTIMPL; }
};

// The factory side of the project binding is IKxFactoryLinkBinding: the server link hands the
// factory itself (never an address in a VARIANT), and BindToLink initialises a root factory;
// SetFieldType gives a stub factory its extension type before that.
class CBaseFactory : public IKxBaseFactoryServicesEmptyImpl, public IKxFactoryLinkBinding, public CKxBase {
 public:
  // Indexes of the field sets.
  static constexpr int kFieldSetCount = 4;
  static constexpr int kVirtualFieldSet = 3;
  // The filter text that stands for "every list of the table" / "no list at all".
  static constexpr WCHAR kEmptyFilter[] = u"[empty]";

  // bodies: the class's choice of the shared member bodies (factory_member_bodies.h).
  CBaseFactory(LONG entityType, const WCHAR* tableName, const KxFactoryBodies& bodies = {});
  // Unsubscribes the factory's key from the project data.
  ~CBaseFactory() override;
  CBaseFactory(const CBaseFactory&) = delete;
  CBaseFactory& operator=(const CBaseFactory&) = delete;

  // The COM class of the factory answers these; the data part alone answers E_NOTIMPL and 0.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return IKxBaseFactoryServicesEmptyImpl::QueryInterface(iid, object);
  }
  ULONG AddRef() override { return 0; }
  ULONG Release() override { return 0; }

  // ---- IKxFactoryLinkBinding ----
  // InitializeFactory of a root factory: owner type -1, owner id VT_I4 -1, owner not virtual.
  HRESULT BindToLink(const CRemApiLinkXPtr& link) override;
  // Under the factory's lock: the type descriptor, its type code and a copy of its table name.
  HRESULT SetFieldType(const CObjectTypeInfo* type) override;

  // ---- IKxBaseFactoryServices: the base behaviour ----
  HRESULT GetFieldNamesBstr(BSTR* names) override;
  HRESULT InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                            const CRemApiLinkXPtr& link) override;
  // A class with a parent key (factory_member_bodies.h): its own InitializeFactory; else E_NOTIMPL,
  // only child and generic factories are bound this way.
  HRESULT InitializeChildFactory(const CObjectTypeInfo* type, LONG ownerType, const VARIANT& ownerId,
                                 bool ownerVirtual, const CRemApiLinkXPtr& link) override;
  // The data object's InitNewItem with the item key; for a class whose new items take the
  // owner's id (ownerIdToNewItems), with the owner's numeric id as VT_I4 (-1 without owner)
  // instead, read under the factory's lock and handed over after it was left.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override;
  HRESULT IdToKey(const VARIANT& id, CBstr& key) override;
  HRESULT CacheItem(const RefPtr<CKxBaseField>& entity) override;
  HRESULT UncacheItem(const VARIANT& id) override;
  // S_OK when found, 1 when not.
  HRESULT FindCachedItem(const VARIANT& id, RefPtr<CKxBaseField>& entity) override;
  HRESULT FillKxFields() override;
  // Reads the text (ReadListFilterRequest) and writes its request.
  bool BuildFilterRequest(const CBstr& filter, const CBstr& fieldNames, LONG limit, CFRec& request,
                          CGroupingMap& groupingMap) override;
  // The request of a filter read before: GROUPING, FETCH_LIMIT, IDS, and FIELDS with LIMIT when
  // there are field names. Returns the grouping flag.
  bool BuildFilterRequest(const CListFilterRequest& filter, const CBstr& fieldNames, LONG limit, CFRec& request,
                          CGroupingMap& groupingMap);
  // The request of a fetch's filter: the one read before when the context hands it, else the
  // context's text through the virtual BuildFilterRequest.
  bool BuildFetchRequest(const CFactoryFetchContext& context, LONG limit, CFRec& request, CGroupingMap& groupingMap);
  // Runs under the caller's hold of the factory's lock; forwards nothing (see the file comment).
  HRESULT ParseListReply(CFactoryReplyContext& context) override;
  bool IsOtherTable(const CFRec& record) override;
  // One record of another table, handed on after the factory's lock was left: a record with an ID
  // goes to NotifyRelatedChange, one without is dropped. A class whose replies carry records of
  // its own kind for others (the steps' related tests) replaces it.
  HRESULT OnOtherTableRecord(const CRemApiLinkXPtr& link, const CBstr& record) override;
  // Hands a record of another table to that table's factory when it offers IBaseFactoryInternal
  // (base_factory_related.cpp); always S_OK.
  HRESULT NotifyRelatedChange(const CRemApiLinkXPtr& link, const CBstr& record) override;
  HRESULT BeforeAddItem() override;
  HRESULT RemoveItem(const VARIANT& ids, bool checkPermissions) override;
  HRESULT get_Filter(IUnknown* owner, IDispatch** filter) override;
  HRESULT get_GroupingManager(IUnknown* owner, IDispatch** manager) override;
  HRESULT IsGroupingSupported(const CBstr& table, VARIANT_BOOL* supported) override;
  HRESULT GetItem(const VARIANT& id, RefPtr<CKxBaseField>* entity) override;
  HRESULT GetFetchLevel(const CBstr& name, SHORT* level) override;
  HRESULT SetFetchLevel(const CBstr& name, SHORT level) override;
  HRESULT GetHistory(IDispatch** history) override;
  HRESULT QueryIds(const CBstr& filter, VARIANT* ids, std::vector<bool>* inFilter, LONG* totalCount,
                   IUnknown* grouping) override;
  HRESULT PutCachedList(const CBstr& filter, IList* list) override;
  HRESULT RemoveCachedLists(const CBstr& filter) override;
  LONG SkipRemovePermissionCheck() override;
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override;
  HRESULT AfterDeleteItems(const CBstr& ids, const CBstr& deletedIds, const CBstr& record) override;
  HRESULT GetCacheKeyPrefix(CBstr& prefix) override;
  HRESULT PasteFromClipBoard(const WCHAR* clipboard, const CBstr& target, LONG mode, CBstr& result) override;
  HRESULT CopyToClipBoard(const CBstr& ids, BSTR* text) override;
  bool IsPasteToCurrentProject(const CBstr& clipboard) override;
  LONG NotifyOwner(LONG* event, CBstr& data) override;
  HRESULT GetFieldNamesText(CBstr& names) override;
  HRESULT VerifyRemoveItem(IBaseField* entity, const CBstr& table, const CBstr& user) override;
  HRESULT VerifyAddItem() override;
  HRESULT GetColumnPrefix(CBstr& prefix) override;
  HRESULT GetItemId(IBaseField* entity, VARIANT* id) override;

  // ---- outside the services ----
  // The name field by which the child and tree factories order a list that has no order of its
  // own (NewList); null for a factory that orders none.
  virtual const WCHAR* ListNameField() { return nullptr; }
  // The column of the table that holds a child's parent id, by which the children lists of
  // several parents group their request: the class's parent key (factory_member_bodies.h), empty
  // for a class that names none. May raise (an extensible factory whose extension cannot name it).
  virtual CBstr GetOwnerIdFieldName() { return bodies_.parentKey ? CBstr(bodies_.parentKey) : CBstr(); }
  // Event 9 (the owner got its key) and 13 (drop the cached lists); others ignored; always S_OK.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  // Fills set `index` with the system fields that the selection records select.
  HRESULT FillKxFieldsAt(int index, const CBstr& selection);
  // Stores the FIELDS text of every reply record in the data cache under its versioned key and its
  // object key.
  HRESULT UpdateCachedEntities(const CBstr& reply);
  HRESULT GetDefaultSubtypeId(const CRemApiLinkXPtr& link, CBstr& subtypeId);
  // For the per-class FetchList: reads the reply into the fetch context (ids, flags, total count,
  // owner) through ParseListReply, and moves the other tables' records into the fetch context.
  HRESULT ParseFetchReply(CFactoryFetchContext& fetch, const CBstr& reply, bool grouping,
                          const CGroupingMap& groupingMap);
  // Hands records of other tables to OnOtherTableRecord; call without the factory's lock.
  // The first failure is answered, after every record was tried.
  HRESULT ForwardOtherTableRecords(const std::vector<CBstr>& records);
  // The limit a list fetch passes: the type's fetch range, else the configuration's FetchRange.
  LONG FetchRange() const;
  // A new grouping manager bound to the owner (the factory's COM object) and to the project
  // data, the link, the table and the cache-key context read under the factory's lock; as
  // IDispatch with one reference. Asks nothing about grouping support (the COM member does).
  // E_POINTER.
  HRESULT CreateGroupingManager(IUnknown* owner, IDispatch** manager);
  // The list cached under GetCacheKeyPrefix + "~~" + filter (letter case counts): S_OK with a
  // counted list, S_FALSE with null when there is none or caching is off; 1021 when unbound.
  HRESULT GetCachedList(const CBstr& filter, IList** list);
  // A list fetch over the filter request (BuildFilterRequest of the context's filter and field
  // names): `send` completes the request, sends it and answers the reply text (it may raise), which
  // ParseFetchReply reads into the context.
  HRESULT FetchFilteredList(CFactoryFetchContext& context, const std::function<CBstr(CFRec& request)>& send);
  // The list fetch of the simple-key kind: "GetSimpleKeyEntity" with the filter request and
  // TABLE_NAME through the link's generic call, the reply read by ParseFetchReply.
  HRESULT FetchSimpleKeyList(CFactoryFetchContext& context);
  // The ids a deletion reply names as deleted (its first record's IDS; empty without one).
  static CBstr DeletedIdsOf(const CBstr& reply);
  // The deletion of the simple-key kind: "DeleteSimpleKeyEntity" with TABLE_NAME, IDS and the
  // class's AddDeleteParams; the reply's IDS (empty when it has none) are the deleted ones, and
  // `record` the reply.
  HRESULT DeleteSimpleKeyItems(const CBstr& ids, CBstr& deletedIds, CBstr& record);
  // The owner and version context of the factory's list request, added after TABLE_NAME with the
  // list's filter text (base_factory_context.cpp): nothing here; the owned and dependent levels
  // add theirs. May raise.
  virtual void AddContextParams(const CBstr& filter, CFRec& request);
  // Further items of a deletion request, added after IDS: nothing here.
  virtual void AddDeleteParams(CFRec& request);
  // The owned levels' context: BASELINE_ID of a baselined owner key, else VERSION_NUMBER of a
  // versioned one; then OWNER_ID when the key yields a numeric id.
  void AddOwnedContext(CFRec& request) const;
  // The dependent level's context: OWNER_TYPE (the table of the owner's type code) when the owner
  // key yields a numeric id, then the owned context.
  void AddDependentContext(CFRec& request) const;
  // The numeric id of the owner key; -1 for a factory without owner.
  LONG OwnerNumericId() const;

  // Whether the session's user may remove items of a dependent factory: true unless the
  // descriptor of the factory's type code carries the owner check; then true only when a group of
  // the user may modify the table of the owner's type (TB_GRANT_MODIFY). A factory without owner
  // type, or whose owner table, customization or session cannot be had, answers false. Never
  // raises.
  virtual bool CheckOwnerTypePermission();
  // The table a text search looks into (base_factory_search.cpp): the factory's own, except that
  // options whose SEARCH_IN_STEPS reads true turn "TEST" into "DESSTEPS" and "COMPONENT" into
  // "COMPONENT_STEP" (letter case aside); any failure of the options keeps the factory's table.
  CBstr GetSearchTableName(IUnknown* options) const;
  // The limit of a text search: the registered fetch range of the class's search kind (its own
  // table unless its member bodies name another), else the configuration's FetchRange.
  LONG SearchLimit() const;

  // ---- members ----
  const KxFactoryBodies& Bodies() const { return bodies_; }
  const CBstr& TableName() const { return tableName_; }
  LONG EntityType() const { return entityType_; }
  bool OwnerVirtual() const { return ownerVirtual_; }
  bool Adding() const { return adding_; }
  void SetAdding(bool adding) { adding_ = adding; }
  const CObjectTypeInfo* TypeDescriptor() const { return typeDescriptor_; }
  void SetTypeDescriptor(const CObjectTypeInfo* type) { typeDescriptor_ = type; }
  const RefPtr<CFieldSet>& FieldSet(int index) const { return fieldSets_[index]; }
  const ProjectDataRef& ProjectData() const { return projectData_; }
  const CEntityKey& OwnerKey() const { return ownerKey_; }
  const CEntityKey& SubscriptionKey() const { return subscriptionKey_; }

  // Scope guard of the factory's lock.
  class LockGuard {
   public:
    explicit LockGuard(CBaseFactory& factory) : factory_(factory) { factory_.Lock(); }
    ~LockGuard() { factory_.Unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

   private:
    CBaseFactory& factory_;
  };

 protected:
  // A new filter object (a hierarchy filter when asked) bound to the owner's IBaseFactory, the
  // project data, the table, the cache-key prefix and the link; takes no lock.
  HRESULT MakeFilterObject(IUnknown* owner, bool hierarchy, IDispatch** filter);
  // E_NOTIMPL with "<operation> is not available yet." for an operation not built.
  HRESULT NotAvailable(const WCHAR* operation);
  // The key of the list cached for a filter: GetCacheKeyPrefix + "~~" + filter.
  CBstr CachedListKey(const CBstr& filter);
  // The serial of the link's context, which the project's list and data caches are kept by.
  ULONGLONG CacheConnection() const;
  // The pattern of the subscription key with the factory's table (null when the key is no
  // extensible id text), made again when the key or the table was replaced since.
  std::shared_ptr<const CExtensibleIdPattern> KeyPattern();

  CBstr tableName_;
  LONG entityType_;
  KxFactoryBodies bodies_;
  bool ownerVirtual_ = false;
  bool adding_ = false;
  const CObjectTypeInfo* typeDescriptor_ = nullptr;
  RefPtr<CFieldSet> fieldSets_[kFieldSetCount];
  ProjectDataRef projectData_;
  CEntityKey ownerKey_;
  CEntityKey subscriptionKey_;
  // Whether the factory was subscribed (so the destructor unsubscribes).
  bool subscribed_ = false;

 private:
  // Read and replaced with the atomic shared_ptr operations: IdToKey runs with and without the
  // factory's lock.
  std::shared_ptr<const CExtensibleIdPattern> keyPattern_;
};
