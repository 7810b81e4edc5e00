// The template levels the factory COM classes are built on, each described as data (interface
// map, late-bound registrations, error-information list; kx/com/coclass.h):
//   CKxBaseFactory<TItem, TFactory, IFactory>  the root: the factory interface, IBaseFactory3,
//     ISupportEntitySubtypes and ISupportCopyPaste4 registered in this order, the copy-paste,
//     ancestor, children-list and batch-lock interfaces, _IBaseFactory, IBaseFactoryInternal2,
//     the CBaseFactory data part and the cached subtype list;
//   CKxBaseFactoryEx on it (IBaseFactoryEx, and IMailableFactory among the error-information ids),
//   CKxSimpleKeyFactory, CKxBaseOwnedFactory (a factory obtained directly has no owner: owner id
//   -1), CKxBaseDependentFactory and CKxBaseChildFactory on that, CKxBaseTreeFactory on the child
//   level;
//   KxFactoryStubTemplate<Lower>  the generic stub factories over any of those levels: a map of
//     their own in place of the levels' maps (no IBaseFactoryEx, no ISupportCopyPaste4, although
//     both stay registered for late-bound calls), error information for every id, and the
//     extension objects as the blind last entry, to whose factory extension they delegate what
//     an extension-defined kind has no constants for.
// The hierarchy members (GetAncestors, GetChildrenLists, CreateChildFactory) are one body each in
// the factory's CFactoryComPart, which makes a child factory of the class through
// KxMakeFactoryLike<TFactory>; the parent-key field and the kind of child factory are the
// class's: none and E_NOTIMPL by default, the parent key of its factory facts for the classes
// bound to their owner (factory_member_bodies.h), the extension's field and the parent's entity
// kind for the extensible factories.
// What the root and Ex levels leave to their classes (Item, the list fetch, the item data and the
// deletion of items) answers E_NOTIMPL "... is not available." with error information, never a
// bare E_NOTIMPL; the simple-key levels build all four.
// ISupportEntitySubtypes, _ISupportGetChildrenLists and _IFactorySupportBatchLock are carried by
// every factory but answered by QueryInterface only where a class's own map names them; the
// members of ISupportEntitySubtypes stay reachable late-bound.
//
// The CBaseFactory part answers IKxFactoryLinkBinding, through which the connection binds the
// factory to its project. The COM members reach the factory's CFactoryComPart (and through it the
// CBaseFactory part)
// through the generated forwarding templates; a class instantiates them once in its .cpp
// (KX_FACTORY_FORWARDING below).
#pragma once

#include <type_traits>

#include "connection/factory_binding.h"
#include "framework/base_factory.h"
#include "framework/com_object_parts.h"
#include "framework/entity_com_part.h"
#include "framework/entity_data_creators.h"
#include "framework/factory_com_part.h"
#include "framework/factory_list.h"
#include "framework/factory_stub_extension.h"
#include "framework/factory_type.h"
#include "framework/kx_base_field.h"
#include "framework_factories.h"
#include "framework_factories_forward.h"
#include "framework_seams.h"
#include "framework_seams_forward.h"
#include "kx/com/coclass.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/x_multi_dual_impl.h"
#include "runtime/constants/module_values.h"

// ---- descriptions ----

template <class IFactory>
struct KxBaseFactoryDescription {
  typedef KxMapEntries<
      KxMapVia<IFactory, IDispatchImpl<IFactory>>, KxMapVia<ISupportCopyPaste, ISupportCopyPaste2>,
      KxMapEntry<ISupportCopyPaste2>, KxMapVia<ISupportCopyPaste3, IDispatchImpl<ISupportCopyPaste4>>,
      KxMapVia<ISupportCopyPaste4, IDispatchImpl<ISupportCopyPaste4>>, KxMapEntry<IBaseFactoryInternal2>,
      KxMapDispatch<>, KxMapVia<IBaseFactory2, IDispatchImpl<IBaseFactory3>>,
      KxMapVia<IBaseFactory3, IDispatchImpl<IBaseFactory3>>, KxMapVia<IBaseFactory, IDispatchImpl<IFactory>>,
      KxMapEntry<_IBaseFactory>, KxMapEntry<ISupportErrorInfo>, KxMapEntry<_ISupportGetAncestors>,
      KxMapEntry<IKxFactoryLinkBinding>>
      Map;
  typedef KxLateBound<IFactory, IBaseFactory3, ISupportEntitySubtypes, ISupportCopyPaste4> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds, IFactory, ISupportCopyPaste, ISupportCopyPaste2, ISupportCopyPaste3,
                          IBaseFactory, IBaseFactory2, IBaseFactory3, _IBaseFactory, _IFactorySupportBatchLock>
      ErrorInfo;
};

// IBaseFactoryEx is answered by the factory interface's part where that interface derives from it;
// a class whose interface derives from IBaseFactory alone brings a part of its own for it.
template <class IFactory>
struct KxBaseFactoryExDescription {
  typedef std::conditional_t<std::is_base_of_v<IBaseFactoryEx, IFactory>,
                             KxMapEntries<KxMapVia<IBaseFactoryEx, IDispatchImpl<IFactory>>>, KxMapEntries<>>
      Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds, IBaseFactoryEx, IMailableFactory> ErrorInfo;
};

// A level that adds behaviour but nothing to the composition of the level below.
struct KxSameFactoryDescription {
  typedef KxMapEntries<> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

// The stub factories' own map: it replaces the levels' maps (KX_COM_LEVEL_REPLACING). It
// has no ISupportErrorInfo entry: the stub classes over the simple-key, dependent, child and tree
// levels put one first in their own map, the generic stub answers none.
struct KxFactoryStubDescription {
  typedef KxMapEntries<KxMapVia<IBaseFactory2, IDispatchImpl<IBaseFactory3>>,
                       KxMapVia<IBaseFactory3, IDispatchImpl<IBaseFactory3>>,
                       KxMapVia<IBaseFactory, IDispatchImpl<IBaseFactory3>>, KxMapEntry<_IBaseFactory>,
                       KxMapEntry<IKxBaseFactoryServices>, KxMapVia<ISupportCopyPaste, ISupportCopyPaste2>,
                       KxMapEntry<ISupportCopyPaste2>, KxMapVia<ISupportCopyPaste3, IDispatchImpl<ISupportCopyPaste4>>,
                       KxMapEntry<ISupportEntitySubtypes>, KxMapEntry<IBaseFactoryInternal2>, KxMapDispatch<>,
                       KxMapEntry<IVersionedEntitiesFactory>, KxMapEntry<ISearchableFactory>,
                       KxMapEntry<IMailableFactory>, KxMapEntry<_ISupportGetChildrenLists>,
                       KxMapEntry<_ISupportGetAncestors>, KxMapEntry<IKxFactoryLinkBinding>,
                       KxMapBlind<CExtensionsAggregator>>
      Map;
  typedef KxLateBound<IVersionedEntitiesFactory, ISearchableFactory, IMailableFactory> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAll> ErrorInfo;
};

// ---- the levels ----

// A new factory object of class TFactory with one reference in `made` and its data part in `data`
// (a FactoryMaker, factory_com_part.h). A class made without its table and type code (they come
// from its row of the factory classes) gets those of `like`, as its row would give them.
template <class TFactory>
HRESULT KxMakeFactoryLike(const CBaseFactory& like, CComPtr<IUnknown>& made, CBaseFactory*& data) {
  CComPtr<TFactory> object;
  const HRESULT hr = KxCreate<TFactory>(&object);
  if (FAILED(hr)) return hr;
  made = object->GetUnknown();
  CBaseFactory& part = *object;
  if (part.TableName().IsEmpty() && part.EntityType() == 0)
    static_cast<void>(object->Init(like.EntityType(), like.TableName().GetString()));
  data = &part;
  return S_OK;
}

template <class TItem, class TFactory, class IFactory>
class CKxBaseFactory : public XMultiDualImpl,
                       public KxSupportErrorInfoOf<TFactory>,
                       public KxForward<IFactory, TFactory, IDispatchImpl<IFactory>>,
                       public KxForward<IBaseFactory3, TFactory, IDispatchImpl<IBaseFactory3>>,
                       public KxForward<ISupportEntitySubtypes, TFactory, IDispatchImpl<ISupportEntitySubtypes>>,
                       public KxForward<ISupportCopyPaste4, TFactory, IDispatchImpl<ISupportCopyPaste4>>,
                       public KxForward<_ISupportGetAncestors, TFactory, _ISupportGetAncestors>,
                       public KxForward<ISupportCopyPaste2, TFactory, ISupportCopyPaste2>,
                       public KxForward<_IBaseFactory, TFactory, _IBaseFactory>,
                       public KxForward<IBaseFactoryInternal2, TFactory, IBaseFactoryInternal2>,
                       public CBaseFactory,
                       public KxForward<_ISupportGetChildrenLists, TFactory, _ISupportGetChildrenLists>,
                       public KxForward<_IFactorySupportBatchLock, TFactory, _IFactorySupportBatchLock>,
                       public CComObjectRootEx<CComMultiThreadModel> {
  KX_COM_LEVEL(CKxBaseFactory, KxBaseFactoryDescription<IFactory>)
  typedef TItem ItemClass;
  typedef TFactory FactoryClass;

  CFactoryComPart& KxImpl() { return part_; }
  // A new factory of this class bound to the parent entity (CFactoryComPart::CreateChildFactory).
  HRESULT CreateChildFactory(IUnknown* parent, IDispatch** child) { return part_.CreateChildFactory(parent, child); }
  // The factory's lock is the object's critical section.
  void Lock() override { CComObjectRootEx<CComMultiThreadModel>::Lock(); }
  void Unlock() override { CComObjectRootEx<CComMultiThreadModel>::Unlock(); }

  // The type code and table of a class made without them, from its row of the factory classes
  // (KxTableFactoryCreator, connection/table_factory_creator.h); runs right after construction.
  HRESULT Init(LONG entityType, const WCHAR* table) {
    this->entityType_ = entityType;
    this->tableName_ = table;
    return S_OK;
  }

  // What the root and Ex levels leave to their classes (the simple-key levels build them): E_NOTIMPL
  // "<member> of the <table> factory is not available." with error information.
  HRESULT get_Item(const VARIANT&, IDispatch** item) override {
    if (item) *item = nullptr;
    return part_.LeftOpen(u"Item");
  }
  HRESULT FetchList(CFactoryFetchContext&) override { return part_.LeftOpen(u"The list fetch"); }
  HRESULT CreateItemData(RefPtr<CKxBaseField>&) override { return part_.LeftOpen(u"The item data"); }
  HRESULT DeleteItems(const CBstr&, CBstr&, CBstr&) override { return part_.LeftOpen(u"The deletion of items"); }

 protected:
  // A class made by KxTableFactoryCreator: type code 0 and no table until Init; a class the link
  // does not make by value: those of its row of the object types (framework/factory_type.h).
  CKxBaseFactory() : CKxBaseFactory(kKxFactoryType<TFactory>.typeCode, kKxFactoryType<TFactory>.table) {}
  CKxBaseFactory(LONG entityType, const WCHAR* table)
      : CBaseFactory(entityType, table, kKxFactoryBodies<TFactory>),
        part_(*this, static_cast<XMultiDualImpl*>(this), TFactory::GetObjectCLSID(), TFactory::KxDescription::kProgId,
              TFactory::KxDescription::DefaultInterface(), &CreateFactoryList<TItem>, &KxMakeFactoryLike<TFactory>,
              KxSharedMembersOf<TFactory>()) {}

  CFactoryComPart part_;
};

template <class TItem, class TFactory, class IFactory>
class CKxBaseFactoryEx : public CKxBaseFactory<TItem, TFactory, IFactory> {
  KX_COM_LEVEL_ON(CKxBaseFactoryEx, KxBaseFactoryExDescription<IFactory>, CKxBaseFactory<TItem, TFactory, IFactory>)

 protected:
  CKxBaseFactoryEx() : CKxBaseFactoryEx(kKxFactoryType<TFactory>.typeCode, kKxFactoryType<TFactory>.table) {}
  CKxBaseFactoryEx(LONG entityType, const WCHAR* table) : CKxBaseFactory<TItem, TFactory, IFactory>(entityType, table) {}
};

// A new entity COM object of class TItem with a new data object of class TData (of the type; of
// the class's own type for an extensible data class given none) bound to it and to the link;
// `entity` holds the data object through a counted reference to the COM object, which owns it. A
// registered data class (KxRegisteredEntityData) is made by the creator of the type's code (entity_data_creators.h). By the entity class: an extensible entity
// (KxExtensibleEntity) binds itself and loads the extensions of its data object's field type; a
// class with an attach step of its own (KxEntityAttachedByItself) runs it; the others are bound
// through _IBaseFieldInternal, after which a class with extensions of a constant kind
// (KxEntityWithExtensions) loads and starts them.
template <class TItem, class TData>
HRESULT KxCreateEntity(const CObjectTypeInfo* type, const CRemApiLinkXPtr& link, RefPtr<CKxBaseField>& entity) {
  // An extensible data class keeps its own type where none is given.
  if (!type && !requires(RefPtr<CKxBaseField>& made) { TData::CreateEmpty(type, made); }) return E_UNEXPECTED;
  // The data object first: a registered data class whose creator is missing makes no COM object.
  RefPtr<CKxBaseField> data;
  HRESULT hr = KxMakeEntityData<TData>(type, data);
  if (FAILED(hr)) return hr;
  CComPtr<TItem> made;
  hr = KxCreate<TItem>(&made);
  if (FAILED(hr)) return hr;
  if constexpr (KxExtensibleEntity<TItem>) {
    hr = made->BindEntityData(link, data);
  } else if constexpr (KxEntityAttachedByItself<TItem>) {
    hr = made->AttachToFactory(link, data);
  } else {
    hr = Global::BindEntityData(made->GetUnknown(), link, data);
    // A class whose map answers no _IBaseFieldInternal (CDeletedAssetInfo, CBPMLink) is bound
    // through its entity part all the same, as that interface would bind it.
    if constexpr (requires { made->KxImpl().BindData(nullptr, nullptr); }) {
      if (hr == E_NOINTERFACE) {
        VARIANT linkRef;
        linkRef.vt = VT_BYREF | VT_VOID;
        linkRef.byref = const_cast<CRemApiLinkXPtr*>(&link);
        VARIANT dataRef;
        dataRef.vt = VT_BYREF | VT_VOID;
        dataRef.byref = &data;
        hr = made->KxImpl().BindData(&linkRef, &dataRef);
      }
    }
  }
  if (FAILED(hr)) return hr;
  // An entity with extensions of a constant kind loads and starts them with its own link; what
  // they answer does not concern the binding.
  if constexpr (KxEntityWithExtensions<TItem>) {
    made->LoadExtensions(TItem::kExtensionsTypeCode, made->Link());
    static_cast<void>(made->InitializeExtensions(made->Link(), data));
  }
  entity = MakeComRefPtr<CKxBaseField>(data.Get());
  return S_OK;
}

// The simple-key factories make their entities themselves: CreateItemData makes a TItem bound to
// a TData of the factory's table, FetchList and DeleteItems send the kind's requests, and Item answers the COM object of the data object that
// GetItem finds or makes.
template <class TItem, class TData, class TFactory, class IFactory>
class CKxSimpleKeyFactory : public CKxBaseFactoryEx<TItem, TFactory, IFactory> {
  KX_COM_LEVEL_ON(CKxSimpleKeyFactory, KxSameFactoryDescription, CKxBaseFactoryEx<TItem, TFactory, IFactory>)
  typedef TData DataClass;
  // The key-field levels (this one and those on it), for the extensible factories above them.
  static constexpr bool kKxKeyFieldLevel = true;

  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override {
    const CObjectTypeInfo* type = this->TypeDescriptor();
    if (!type) type = Global::GetObjectTypeManager().FindByTableName(this->TableName().GetString());
    return KxCreateEntity<TItem, TData>(type, this->Link(), entity);
  }
  // The simple-key kind's list fetch ("GetSimpleKeyEntity").
  HRESULT FetchList(CFactoryFetchContext& context) override { return this->FetchSimpleKeyList(context); }
  // The simple-key kind's deletion ("DeleteSimpleKeyEntity").
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override {
    return this->DeleteSimpleKeyItems(ids, deletedIds, record);
  }
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    RefPtr<CKxBaseField> entity;
    HRESULT hr = this->GetItem(id, &entity);
    if (FAILED(hr)) return hr;
    IUnknown* owner = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
    if (!owner) return E_UNEXPECTED;
    return owner->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
  }

 protected:
  CKxSimpleKeyFactory() : CKxSimpleKeyFactory(kKxFactoryType<TFactory>.typeCode, kKxFactoryType<TFactory>.table) {}
  CKxSimpleKeyFactory(LONG entityType, const WCHAR* table)
      : CKxBaseFactoryEx<TItem, TFactory, IFactory>(entityType, table) {}
};

template <class TItem, class TData, class TFactory, class IFactory>
class CKxBaseOwnedFactory : public CKxSimpleKeyFactory<TItem, TData, TFactory, IFactory> {
  KX_COM_LEVEL_ON(CKxBaseOwnedFactory, KxSameFactoryDescription, CKxSimpleKeyFactory<TItem, TData, TFactory, IFactory>)

  // The simple-key fetch narrowed to the owner (and the owner's baseline or version), also on the
  // child and tree levels; a factory without owner lists its table.
  void AddContextParams(const CBstr&, CFRec& request) override { this->AddOwnedContext(request); }

 protected:
  // A factory obtained directly from the connection has no owner.
  CKxBaseOwnedFactory() : CKxBaseOwnedFactory(kKxFactoryType<TFactory>.typeCode, kKxFactoryType<TFactory>.table) {}
  CKxBaseOwnedFactory(LONG entityType, const WCHAR* table)
      : CKxSimpleKeyFactory<TItem, TData, TFactory, IFactory>(entityType, table) {
    this->ownerKey_.id = u"-1";
  }
};

template <class TItem, class TData, class TFactory, class IFactory>
class CKxBaseDependentFactory : public CKxBaseOwnedFactory<TItem, TData, TFactory, IFactory> {
  KX_COM_LEVEL_ON(CKxBaseDependentFactory, KxSameFactoryDescription,
                  CKxBaseOwnedFactory<TItem, TData, TFactory, IFactory>)

  // The owner's table (OWNER_TYPE) before the owned context.
  void AddContextParams(const CBstr&, CFRec& request) override { this->AddDependentContext(request); }

 protected:
  CKxBaseDependentFactory()
      : CKxBaseDependentFactory(kKxFactoryType<TFactory>.typeCode, kKxFactoryType<TFactory>.table) {}
  CKxBaseDependentFactory(LONG entityType, const WCHAR* table)
      : CKxBaseOwnedFactory<TItem, TData, TFactory, IFactory>(entityType, table) {}
};

template <class TItem, class TData, class TFactory, class IFactory>
class CKxBaseChildFactory : public CKxBaseOwnedFactory<TItem, TData, TFactory, IFactory> {
  KX_COM_LEVEL_ON(CKxBaseChildFactory, KxSameFactoryDescription, CKxBaseOwnedFactory<TItem, TData, TFactory, IFactory>)
  // The child levels (this one and the tree level), for the extensible factories above them.
  static constexpr bool kKxChildLevel = true;

 protected:
  CKxBaseChildFactory() : CKxBaseChildFactory(kKxFactoryType<TFactory>.typeCode, kKxFactoryType<TFactory>.table) {}
  CKxBaseChildFactory(LONG entityType, const WCHAR* table)
      : CKxBaseOwnedFactory<TItem, TData, TFactory, IFactory>(entityType, table) {}
};

template <class TItem, class TData, class TFactory, class IFactory>
class CKxBaseTreeFactory : public CKxBaseChildFactory<TItem, TData, TFactory, IFactory> {
  KX_COM_LEVEL_ON(CKxBaseTreeFactory, KxSameFactoryDescription, CKxBaseChildFactory<TItem, TData, TFactory, IFactory>)

 public:
  // The tree factories' filter is a hierarchy filter, made without the factory's lock.
  HRESULT get_Filter(IUnknown* owner, IDispatch** filter) override {
    return this->MakeFilterObject(owner, true, filter);
  }

 protected:
  CKxBaseTreeFactory() : CKxBaseTreeFactory(kKxFactoryType<TFactory>.typeCode, kKxFactoryType<TFactory>.table) {}
  CKxBaseTreeFactory(LONG entityType, const WCHAR* table)
      : CKxBaseChildFactory<TItem, TData, TFactory, IFactory>(entityType, table) {}
};

// The extensible factories over Lower (a factory level): the stub map, the stub registrations (the
// version-control and mail members forwarded to the factory part like the levels' members) and
// the extension objects (the factory form of the aggregator), which answer QueryInterface as the
// blind last entry; their late-bound members are not the factory's. The generic stubs have no
// table and type code 0 until their extensions bind them; the extensible factories of a kind name
// theirs. A factory loads the extension objects of its entity type code when it is first
// initialised and starts them at each initialisation.
//
// What a factory of an extension-defined kind has no constants for comes from its factory
// extension (IFactoryExtension, factory_stub_extension.h): the context of its list requests, the
// cache keys of its items and lists, its field sets, its deletion, its new items; on the child and
// tree levels also the name field of its lists (IChildFactoryStubExtension). Without such an
// extension each step is the level's own, and AddItem answers E_NOTIMPL. The key-field stubs (over
// the simple-key levels) fetch and delete as their level does when the extension declines; the
// others fetch through the extension's rewrite of the request and answer E_NOTIMPL for a deletion
// their extension declines, so that nothing is reported deleted that still exists.
template <class Lower>
class KxFactoryStubTemplate : public Lower,
                              public KxForward<IVersionedEntitiesFactory, typename Lower::FactoryClass,
                                               IDispatchImpl<IVersionedEntitiesFactory>>,
                              public IDispatchImpl<ISearchableFactory>,
                              public KxForward<IMailableFactory, typename Lower::FactoryClass,
                                               IDispatchImpl<IMailableFactory>>,
                              public CFactoryExtensionsAggregator {
  KX_COM_LEVEL_REPLACING(KxFactoryStubTemplate, KxFactoryStubDescription, Lower)

  static constexpr bool kKeyFieldStub = requires { Lower::kKxKeyFieldLevel; };
  static constexpr bool kChildStub = requires { Lower::kKxChildLevel; };

  // The extension objects of the factory's entity type code are loaded (once per factory) and
  // started with the owner values and the link; the first answering IFactoryExtension becomes the
  // factory level's; then the factory's own initialisation fills its field sets. What the start-up
  // calls answer does not concern the initialisation. The child and tree levels then take the
  // first extension answering IChildFactoryStubExtension: S_OK when one did, 1 when none did.
  HRESULT InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                            const CRemApiLinkXPtr& link) override {
    this->LoadExtensions(this->EntityType(), link);
    static_cast<void>(this->CFactoryExtensionsAggregator::InitializeExtensions(ownerType, ownerId, ownerVirtual, link));
    stubExtensions_.AttachFactoryLevel(*this);
    const HRESULT hr = Lower::InitializeFactory(ownerType, ownerId, ownerVirtual, link);
    if constexpr (kChildStub) {
      if (FAILED(hr)) return hr;
      return stubExtensions_.AttachChildLevel(*this) ? S_OK : 1;
    } else {
      return hr;
    }
  }
  // The binding of a root factory succeeds with S_OK also where the child level answered 1.
  HRESULT BindToLink(const CRemApiLinkXPtr& link) override {
    const HRESULT hr = Lower::BindToLink(link);
    return FAILED(hr) ? hr : S_OK;
  }
  IUnknown* GetOwnerUnknown() override { return this->GetUnknown(); }
  // The extension levels (not counted; null while no extension serves them).
  IFactoryExtension* FactoryExtension() const { return stubExtensions_.FactoryLevel(); }
  IChildFactoryStubExtension* ChildFactoryExtension() const { return stubExtensions_.ChildLevel(); }

  // The level's own context, then the extension's rewrite of the request.
  void AddContextParams(const CBstr& filter, CFRec& request) override {
    Lower::AddContextParams(filter, request);
    Global::PrepareStubRequest(*this, FactoryExtension(), filter, request);
  }
  // The child and tree levels' lists are ordered by the child-factory extension's name field.
  const WCHAR* ListNameField() override {
    if constexpr (kChildStub) {
      return stubExtensions_.NameField();
    } else {
      return Lower::ListNameField();
    }
  }
  // The name field of the child and tree levels (empty when unknown or on another level).
  CBstr GetNameField() {
    const WCHAR* name = ListNameField();
    return name ? CBstr(name) : CBstr();
  }
  HRESULT IdToKey(const VARIANT& id, CBstr& key) override {
    const HRESULT hr = Global::IdToKeyByStubExtension(*this, FactoryExtension(), id, key);
    return hr == E_NOTIMPL ? Lower::IdToKey(id, key) : hr;
  }
  HRESULT GetCacheKeyPrefix(CBstr& prefix) override {
    const HRESULT hr = Global::CacheKeyPrefixByStubExtension(*this, FactoryExtension(), prefix);
    return hr == E_NOTIMPL ? Lower::GetCacheKeyPrefix(prefix) : hr;
  }
  // The built-in sets, then each set the extension selects again; the result is that of its
  // level 3 answer.
  HRESULT FillKxFields() override {
    const HRESULT hr = Lower::FillKxFields();
    if (FAILED(hr) || !FactoryExtension()) return hr;
    return Global::FillFieldSetsByStubExtension(*this, FactoryExtension());
  }
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override {
    const HRESULT hr = Global::DeleteByStubExtension(*this, FactoryExtension(), ids, deletedIds, record);
    if (hr != E_NOTIMPL) return hr;
    if constexpr (kKeyFieldStub) {
      return Lower::DeleteItems(ids, deletedIds, record);
    } else {
      return this->part_.LeftOpen(u"The deletion of items");
    }
  }
  // The extension does all of it.
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override {
    return KxPartMethod(this->part_.Site(), "AddItem", [&]() -> HRESULT {
      return Global::AddItemByStubExtension(*this, FactoryExtension(), itemData, item);
    });
  }
  // The extension looks at an extensible data object first; then the level's own step.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override {
    Global::InitNewItemByStubExtension(FactoryExtension(), entity, id, link);
    return Lower::InitNewItem(entity, id, link);
  }
  HRESULT FetchList(CFactoryFetchContext& context) override {
    if constexpr (kKeyFieldStub) {
      return Lower::FetchList(context);
    } else {
      return Global::FetchStubList(*this, FactoryExtension(), context);
    }
  }
  // A class that names its extensible data class (KxStubItemData) makes its entities over it, of
  // the factory's field type; the key-field levels make theirs; the others' item data is not
  // available yet.
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override {
    if constexpr (requires { typename Lower::FactoryClass::KxStubItemData; }) {
      const CObjectTypeInfo* type = this->TypeDescriptor();
      if (!type) type = Global::GetObjectTypeManager().FindByTableName(this->TableName().GetString());
      return KxCreateEntity<typename Lower::ItemClass, typename Lower::FactoryClass::KxStubItemData>(
          type, this->Link(), entity);
    } else if constexpr (kKeyFieldStub) {
      return Lower::CreateItemData(entity);
    } else {
      return this->NotAvailable(u"The item data");
    }
  }
  // Item of a class that names its extensible data class: the COM object of the data object that
  // GetItem finds or makes, as on the key-field levels.
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override {
    if constexpr (requires { typename Lower::FactoryClass::KxStubItemData; } && !kKeyFieldStub) {
      if (!item) return E_POINTER;
      *item = nullptr;
      RefPtr<CKxBaseField> entity;
      const HRESULT hr = this->GetItem(id, &entity);
      if (FAILED(hr)) return hr;
      IUnknown* owner = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
      if (!owner) return E_UNEXPECTED;
      return owner->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
    } else {
      return Lower::get_Item(id, item);
    }
  }

  // ISearchableFactory: the search is limited by the configuration's FetchRange as it stands.
  HRESULT CreateSearchOptions(IDispatch** options) override { return this->part_.CreateSearchOptions(options); }
  HRESULT Search(BSTR query, IDispatch* options, IList** list) override {
    return this->part_.Search(query, options, Global::GetModuleValues().fetchRange, list);
  }
  HRESULT IsSearchable(VARIANT_BOOL* searchable) override { return this->part_.IsSearchable(searchable); }
  // A child of an extensible factory is a factory of the parent factory's entity kind: the parent's
  // field type (its type code and table) when it has one, else the parent's own table and type
  // code, which the new factory already holds (KxMakeFactoryLike); then the factory's own binding,
  // which attaches its extensions (S_OK for any success).
  HRESULT InitializeChildFactory(const CObjectTypeInfo* type, LONG ownerType, const VARIANT& ownerId,
                                 bool ownerVirtual, const CRemApiLinkXPtr& link) override {
    if (type) {
      const HRESULT set = this->SetFieldType(type);
      if (FAILED(set)) return set;
    }
    const HRESULT hr = this->InitializeFactory(ownerType, ownerId, ownerVirtual, link);
    return FAILED(hr) ? hr : S_OK;
  }
  // The parent-key field is the factory extension's: asked of the first extension object that
  // answers IFactoryExtensionOwnerField until it names one, then kept for the factory's life.
  // Without such an extension: CGenException 1002 "Get owner id field name not supported in
  // factory extension.".
  CBstr GetOwnerIdFieldName() override {
    {
      CBaseFactory::LockGuard lock(*this);
      if (!ownerIdField_.IsEmpty()) return ownerIdField_;
    }
    const CBstr named = Global::AskExtensionOwnerIdField(*this);
    CBaseFactory::LockGuard lock(*this);
    if (ownerIdField_.IsEmpty()) ownerIdField_ = named;
    return named;
  }

 protected:
  KxFactoryStubTemplate()
      : KxFactoryStubTemplate(kKxFactoryType<typename Lower::FactoryClass>.typeCode,
                              kKxFactoryType<typename Lower::FactoryClass>.table) {}
  KxFactoryStubTemplate(LONG entityType, const WCHAR* table) : Lower(entityType, table) {}

 private:
  CBstr ownerIdField_;
  CFactoryStubExtensions stubExtensions_;
};

// The explicit instantiations of a factory class's forwarding templates, in the class's .cpp
// after including framework_seams_forward.inl and framework_factories_forward.inl.
#define KX_FACTORY_FORWARDING(TFactory, IFactory)                                                        \
  template class KxForward<IFactory, TFactory, IDispatchImpl<IFactory>>;                                  \
  template class KxForward<IBaseFactory3, TFactory, IDispatchImpl<IBaseFactory3>>;                        \
  template class KxForward<ISupportEntitySubtypes, TFactory, IDispatchImpl<ISupportEntitySubtypes>>;      \
  template class KxForward<ISupportCopyPaste4, TFactory, IDispatchImpl<ISupportCopyPaste4>>;              \
  template class KxForward<_ISupportGetAncestors, TFactory, _ISupportGetAncestors>;                      \
  template class KxForward<ISupportCopyPaste2, TFactory, ISupportCopyPaste2>;                            \
  template class KxForward<_IBaseFactory, TFactory, _IBaseFactory>;                                      \
  template class KxForward<IBaseFactoryInternal2, TFactory, IBaseFactoryInternal2>;                      \
  template class KxForward<_ISupportGetChildrenLists, TFactory, _ISupportGetChildrenLists>;              \
  template class KxForward<_IFactorySupportBatchLock, TFactory, _IFactorySupportBatchLock>;

// What a class over KxFactoryStubTemplate instantiates besides KX_FACTORY_FORWARDING.
#define KX_FACTORY_STUB_FORWARDING(TFactory)                                                      \
  template class KxForward<IVersionedEntitiesFactory, TFactory, IDispatchImpl<IVersionedEntitiesFactory>>; \
  template class KxForward<IMailableFactory, TFactory, IDispatchImpl<IMailableFactory>>;
