// The template levels the entity COM classes are built on, each described as data (interface map,
// late-bound registrations, error-information list; kx/com/coclass.h):
//   CKxSimpleKeyField<TCom, TData, IEntity>  the simple-key family's root: the entity interface,
//     IBaseField2, IBaseField3, IBaseField4 registered in this order, _IBaseField and the two
//     internal interfaces, the CKxBase part (the link) and the data-object reference;
//   CKxOwnedField on it (IOwnedInternal), CKxDependentField and CKxChildField on that (the child
//     level registers ISysTreeNode2 and IStringRepresentation), CKxTreeField on the child level;
//   CERIField<TCom, TData, IEntity>  the simple-key root's parts without the internal interfaces;
//   ExtensibleEntityStub<TCom>  the generic extensible entities: their interfaces in their own
//     order, error information for every id, and the extension objects (the entity form of the
//     aggregator, loaded when the factory binds the entity) as the blind last entry, their
//     late-bound members after the entity's own.
// The COM members reach the entity's CEntityComPart (and through it the data object) through the
// generated forwarding templates. A class on a level writes its own description with the further
// entries of its map (shared entries such as IObjectLockingSupport, its further interfaces) and
// explicitly instantiates the level's forwarding templates once (KX_ENTITY_FORWARDING below).
//
// TData is the entity's data class (on CKxBaseField); the factory that creates the entity makes
// the data object and binds it (Global::BindEntityData). The entity's last release begins the
// data object's last release before any part of the entity is destroyed.
#pragma once

#include "connection/kx_base.h"
#include "framework/com_object_parts.h"
#include "framework/entity_com_part.h"
#include "framework_entities.h"
#include "framework_entities_forward.h"
#include "framework_seams.h"
#include "framework_seams_forward.h"
#include "kx/com/coclass.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/com/x_multi_dual_impl.h"

// ---- descriptions ----

// The base set every simple-key entity answers, its registrations and its error-information list.
template <class IEntity>
struct KxSimpleKeyFieldDescription {
  typedef KxMapEntries<KxMapVia<IEntity, IDispatchImpl<IEntity>>, KxMapVia<IBaseField, IDispatchImpl<IEntity>>,
                       KxMapEntry<IBaseField2>, KxMapEntry<IBaseField3>, KxMapEntry<IBaseField4>,
                       KxMapEntry<_IBaseField>, KxMapDispatch<>, KxMapEntry<ISupportErrorInfo>>
      Map;
  typedef KxLateBound<IEntity, IBaseField2, IBaseField3, IBaseField4> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds, IEntity, IBaseField, IBaseField2, IBaseField3, _IBaseField,
                          IObjectLockingSupport, IBaseFieldEx>
      ErrorInfo;
};

struct KxOwnedFieldDescription {
  typedef KxMapEntries<KxMapEntry<IOwnedInternal>> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds, IStringRepresentation> ErrorInfo;
};

struct KxChildFieldDescription {
  typedef KxMapEntries<KxMapEntry<ISysTreeNode2>, KxMapVia<ISysTreeNode, ISysTreeNode2>,
                       KxMapEntry<IStringRepresentation>>
      Map;
  typedef KxLateBound<ISysTreeNode2, IStringRepresentation> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds, ISysTreeNode2> ErrorInfo;
};

// A level that adds nothing to the composition of the level below.
struct KxSameAsBelowDescription {
  typedef KxMapEntries<> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

struct KxExtensibleEntityStubDescription {
  typedef KxMapEntries<KxMapVia<IBaseFieldExMail, IDispatchImpl<IBaseFieldExMail>>, KxMapEntry<IMailableEntity>,
                       KxMapEntry<IAuditable>, KxMapEntry<ISubtypedEntity>,
                       KxMapVia<IBaseField, IDispatchImpl<IBaseFieldExMail>>, KxMapEntry<IBaseField2>,
                       KxMapEntry<IBaseField3>, KxMapEntry<IBaseField4>, KxMapEntry<_IBaseField>, KxMapDispatch<>,
                       KxMapEntry<ISupportErrorInfo>, KxMapVia<IObjectLockingSupport, IDispatchImpl<IBaseFieldExMail>>,
                       KxMapVia<IObjectLockingSupport2, IDispatchImpl<IBaseField4>>, KxMapEntry<_IBaseFieldInternal2>,
                       KxMapVia<IBaseFieldEx, IDispatchImpl<IBaseFieldExMail>>, KxMapBlind<CExtensionsAggregator>>
      Map;
  typedef KxLateBound<IBaseFieldExMail, IMailableEntity, IBaseField2, IBaseField3, IBaseField4, IAuditable,
                      ISubtypedEntity>
      LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAll> ErrorInfo;
};

// ---- the shared members of every entity level ----

// The data-object reference and the part the members reach; the COM object's last release begins
// the data object's last release.
template <class TCom>
class CKxEntityDataHolder {
 public:
  CEntityComPart& KxImpl() { return part_; }
  CKxBaseField* Data() const { return data_.Get(); }
  // The start of the entity's last release (the levels' FinalRelease).
  void BeginDataRelease() {
    if (CKxBaseField* data = data_.Get()) data->BeginLastRelease();
  }

 protected:
  CKxEntityDataHolder(IDispatch* item, CKxBase& owner)
      : part_(item, data_, owner, TCom::GetObjectCLSID(), TCom::KxDescription::kProgId,
              TCom::KxDescription::DefaultInterface()) {}

  RefPtr<CKxBaseField> data_;
  CEntityComPart part_;
};

// ---- the simple-key family ----

template <class TCom, class TData, class IEntity>
class CKxSimpleKeyField : public XMultiDualImpl,
                          public KxSupportErrorInfoOf<TCom>,
                          public KxForward<IEntity, TCom, IDispatchImpl<IEntity>>,
                          public KxForward<IBaseField2, TCom, IDispatchImpl<IBaseField2>>,
                          public KxForward<IBaseField3, TCom, IDispatchImpl<IBaseField3>>,
                          public KxForward<IBaseField4, TCom, IDispatchImpl<IBaseField4>>,
                          public KxForward<_IBaseField, TCom, _IBaseField>,
                          public KxForward<_IBaseFieldInternal, TCom, _IBaseFieldInternal>,
                          public KxForward<_IBaseFieldInternal2, TCom, _IBaseFieldInternal2>,
                          public CKxBase,
                          public CComObjectRootEx<CComMultiThreadModel>,
                          public CKxEntityDataHolder<TCom> {
  KX_COM_LEVEL(CKxSimpleKeyField, KxSimpleKeyFieldDescription<IEntity>)
  typedef TData DataClass;
  void FinalRelease() { this->BeginDataRelease(); }

 protected:
  CKxSimpleKeyField() : CKxEntityDataHolder<TCom>(static_cast<XMultiDualImpl*>(this), *this) {}
};

template <class TCom, class TData, class IEntity>
class CKxOwnedField : public CKxSimpleKeyField<TCom, TData, IEntity>,
                      public KxForward<IOwnedInternal, TCom, IOwnedInternal> {
  KX_COM_LEVEL_ON(CKxOwnedField, KxOwnedFieldDescription, CKxSimpleKeyField<TCom, TData, IEntity>)
};

template <class TCom, class TData, class IEntity>
class CKxDependentField : public CKxOwnedField<TCom, TData, IEntity> {
  KX_COM_LEVEL_ON(CKxDependentField, KxSameAsBelowDescription, CKxOwnedField<TCom, TData, IEntity>)
};

template <class TCom, class TData, class IEntity>
class CKxChildField : public CKxOwnedField<TCom, TData, IEntity>,
                      public KxForward<ISysTreeNode2, TCom, IDispatchImpl<ISysTreeNode2>>,
                      public KxForward<IStringRepresentation, TCom, IDispatchImpl<IStringRepresentation>> {
  KX_COM_LEVEL_ON(CKxChildField, KxChildFieldDescription, CKxOwnedField<TCom, TData, IEntity>)
};

template <class TCom, class TData, class IEntity>
class CKxTreeField : public CKxChildField<TCom, TData, IEntity> {
  KX_COM_LEVEL_ON(CKxTreeField, KxSameAsBelowDescription, CKxChildField<TCom, TData, IEntity>)
};

// ---- the asset-repository family: the simple-key root's parts without the internal interfaces ----

template <class TCom, class TData, class IEntity>
class CERIField : public XMultiDualImpl,
                  public KxSupportErrorInfoOf<TCom>,
                  public KxForward<IEntity, TCom, IDispatchImpl<IEntity>>,
                  public KxForward<IBaseField2, TCom, IDispatchImpl<IBaseField2>>,
                  public KxForward<IBaseField3, TCom, IDispatchImpl<IBaseField3>>,
                  public KxForward<IBaseField4, TCom, IDispatchImpl<IBaseField4>>,
                  public KxForward<_IBaseField, TCom, _IBaseField>,
                  public CKxBase,
                  public CComObjectRootEx<CComMultiThreadModel>,
                  public CKxEntityDataHolder<TCom> {
  KX_COM_LEVEL(CERIField, KxSimpleKeyFieldDescription<IEntity>)
  typedef TData DataClass;
  void FinalRelease() { this->BeginDataRelease(); }

 protected:
  CERIField() : CKxEntityDataHolder<TCom>(static_cast<XMultiDualImpl*>(this), *this) {}
};

// ---- the generic extensible entities ----

template <class TCom>
class ExtensibleEntityStub : public XMultiDualImpl,
                             public KxForward<_IBaseField, TCom, _IBaseField>,
                             public KxForward<IBaseFieldExMail, TCom, IDispatchImpl<IBaseFieldExMail>>,
                             public KxForward<IMailableEntity, TCom, IDispatchImpl<IMailableEntity>>,
                             public KxForward<IBaseField2, TCom, IDispatchImpl<IBaseField2>>,
                             public KxForward<IBaseField3, TCom, IDispatchImpl<IBaseField3>>,
                             public KxForward<IBaseField4, TCom, IDispatchImpl<IBaseField4>>,
                             public KxForward<IAuditable, TCom, IDispatchImpl<IAuditable>>,
                             public KxForward<ISubtypedEntity, TCom, IDispatchImpl<ISubtypedEntity>>,
                             public KxSupportErrorInfoOf<TCom>,
                             public CEntityExtensionsAggregator,
                             public KxForward<_IBaseFieldInternal2, TCom, _IBaseFieldInternal2>,
                             public CKxBase,
                             public CComObjectRootEx<CComMultiThreadModel>,
                             public CKxEntityDataHolder<TCom> {
  KX_COM_LEVEL(ExtensibleEntityStub, KxExtensibleEntityStubDescription)
  void FinalRelease() { this->BeginDataRelease(); }

  // The stub carries no _IBaseFieldInternal: the factory that makes it binds it here, to the link
  // and the data object; then the extension objects of the type code of the data object's field
  // type are loaded (aggregated under the entity) and started with the link and the data object.
  // Loading and starting report nothing: the binding's result is answered.
  HRESULT BindEntityData(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data) {
    HRESULT hr = this->part_.Bind(link, data);
    if (FAILED(hr)) return hr;
    this->LoadExtensions(data->Type().entityType_, this->Link());
    static_cast<void>(this->InitializeExtensions(this->Link(), data));
    return hr;
  }
  IUnknown* GetOwnerUnknown() override { return this->GetUnknown(); }

 protected:
  ExtensibleEntityStub() : CKxEntityDataHolder<TCom>(static_cast<XMultiDualImpl*>(this), *this) {
    this->SetLateEntries(&this->LateEntries());
  }
};

// The explicit instantiations of a class's forwarding templates, in the class's .cpp after
// including framework_seams_forward.inl and framework_entities_forward.inl (the class's header
// declares nothing: the levels' members are instantiated with the class).
#define KX_SIMPLE_KEY_FORWARDING(TCom, IEntity)                                        \
  template class KxForward<IEntity, TCom, IDispatchImpl<IEntity>>;                     \
  template class KxForward<IBaseField2, TCom, IDispatchImpl<IBaseField2>>;             \
  template class KxForward<IBaseField3, TCom, IDispatchImpl<IBaseField3>>;             \
  template class KxForward<IBaseField4, TCom, IDispatchImpl<IBaseField4>>;             \
  template class KxForward<_IBaseField, TCom, _IBaseField>;                            \
  template class KxForward<_IBaseFieldInternal, TCom, _IBaseFieldInternal>;            \
  template class KxForward<_IBaseFieldInternal2, TCom, _IBaseFieldInternal2>;
#define KX_OWNED_FORWARDING(TCom) template class KxForward<IOwnedInternal, TCom, IOwnedInternal>;
#define KX_CHILD_FORWARDING(TCom)                                                      \
  template class KxForward<ISysTreeNode2, TCom, IDispatchImpl<ISysTreeNode2>>;         \
  template class KxForward<IStringRepresentation, TCom, IDispatchImpl<IStringRepresentation>>;
#define KX_EXTENSIBLE_STUB_FORWARDING(TCom)                                               \
  template class KxForward<_IBaseField, TCom, _IBaseField>;                               \
  template class KxForward<IBaseFieldExMail, TCom, IDispatchImpl<IBaseFieldExMail>>;      \
  template class KxForward<IMailableEntity, TCom, IDispatchImpl<IMailableEntity>>;        \
  template class KxForward<IBaseField2, TCom, IDispatchImpl<IBaseField2>>;                \
  template class KxForward<IBaseField3, TCom, IDispatchImpl<IBaseField3>>;                \
  template class KxForward<IBaseField4, TCom, IDispatchImpl<IBaseField4>>;                \
  template class KxForward<IAuditable, TCom, IDispatchImpl<IAuditable>>;                  \
  template class KxForward<ISubtypedEntity, TCom, IDispatchImpl<ISubtypedEntity>>;        \
  template class KxForward<_IBaseFieldInternal2, TCom, _IBaseFieldInternal2>;
