// ExtensibleEntityBase<D>: the data class D (on CKxBaseField, default-constructible with its own
// default type) made extensible. Its objects are COM objects of their own,
// CComObject<ExtensibleEntityBase<D>>, with their own root, critical section (the entity lock) and
// aggregator (the data-object form): the extension objects the project's extensions name for the
// data object's kind are aggregated under the data object and live and die with it.
//
// Identity: the object's map answers IKxBaseFieldServices (and IUnknown) with its services part and
// every other id only through its extensions. GetControllingUnknown() of this class is the data
// object's own identity, which RefPtr's COMRef holder counts; through CKxBaseField it still names
// the entity object that wraps the data object (SetControllingUnknown).
//
// Holders: a data object is handed out as RefPtr<CKxBaseField> over a
// RefPtr<CKxBaseField>::COMRef<ExtensibleEntityBase<D>> (CreateEmpty): every holder reference is
// one COM reference, so the entity objects and factories that share the RefPtr keep it alive.
//
// Every initialisation (OnInitializing) loads the extensions for the type code of the data object's
// field type and notifies them (the link, the three flags as newItem, createdByAddItem and
// ownerVirtual, and the id or key text) before D's own initialisation.
#pragma once

#include "connection/server_link.h"
#include "framework/com_object_parts.h"
#include "framework/kx_base_field.h"
#include "framework/kx_base_field_services.h"
#include "framework_seams.h"
#include "kx/com/interface_map.h"
#include "kx/com/object.h"

template <class D>
class ExtensibleEntityBase : public D,
                             public CKxBaseFieldServices,
                             public CEntityBaseExtensionsAggregator,
                             public CComObjectRootEx<CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(ExtensibleEntityBase)
  COM_INTERFACE_ENTRY(IKxBaseFieldServices)
  COM_INTERFACE_ENTRY_FUNC_BLIND(0, QueryExtensionsEntry)
  END_COM_MAP()

  ExtensibleEntityBase() : D(), CKxBaseFieldServices(static_cast<CKxBaseField&>(*this), CRemApiLinkXPtr()) {}

  // A new, uninitialised data object of this class in `item` (replacing what it held), of `type`
  // when given, else of D's own type. Its one COM reference is the holder's that `item` holds. On
  // failure `item` keeps what it held.
  static HRESULT CreateEmpty(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& item) {
    CComPtr<ExtensibleEntityBase> made;
    const HRESULT hr = KxCreate<ExtensibleEntityBase>(&made);
    if (FAILED(hr)) return hr;
    if (type) made->SetFieldType(type);
    item = RefPtr<CKxBaseField>(new typename RefPtr<CKxBaseField>::template COMRef<ExtensibleEntityBase>(made));
    return S_OK;
  }

  // The data object's own identity (not counted).
  IUnknown* GetControllingUnknown() { return this->GetUnknown(); }
  IUnknown* GetOwnerUnknown() override { return this->GetUnknown(); }

  HRESULT GetEntityServices(IKxBaseFieldServices** services) override {
    if (!services) return E_POINTER;
    return this->_InternalQueryInterface(KxIidOf<IKxBaseFieldServices>(), reinterpret_cast<void**>(services));
  }

  void OnInitializing(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                      const VARIANT& id) override {
    this->BindLink(link);
    this->LoadExtensions(this->Type().entityType_, link);
    this->NotifyExtensions(link, isVirtual, isNew, virtualFather, id);
    D::OnInitializing(link, isVirtual, isNew, virtualFather, id);
  }

  // The entity lock is the object's critical section.
  void Lock() override { CComObjectRootEx<CComMultiThreadModel>::Lock(); }
  void Unlock() override { CComObjectRootEx<CComMultiThreadModel>::Unlock(); }

  // The extensions go while every part of the data object still exists.
  void FinalRelease() { this->RegisterExtensions({}); }

 private:
  static HRESULT QueryExtensionsEntry(void* self, REFIID iid, void** out, DWORD_PTR) {
    return static_cast<ExtensibleEntityBase*>(self)->QueryExtensions(iid, out);
  }
};

// A data class made extensible: its objects are made by its CreateEmpty (KxMakeEntityData).
template <class TData>
concept KxExtensibleEntityData = requires(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& item) {
  { TData::CreateEmpty(type, item) } -> std::same_as<HRESULT>;
};
