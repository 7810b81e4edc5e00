// CKxBaseFieldServices: the face of an entity data object that an extension reads and changes the
// entity through (IKxBaseFieldServices). Made alone for one extension with that extension's server
// link, it lives no longer than the entity and its AddRef and Release do not count, because the
// entity lives as long as its COM object. As the services part of an extensible data object
// (ExtensibleEntityBase<D>, extensible_entity_base.h) it is that COM object's face: the object's
// count and map replace the three IUnknown members, and its link is the one the data object is
// initialised with (BindLink). Each operation takes the entity's lock through the entity operation
// it calls.
#pragma once

#include "framework_seams.h"
#include "connection/server_link.h"

class CKxBaseField;

class CKxBaseFieldServices : public IKxBaseFieldServices {
 public:
  CKxBaseFieldServices(CKxBaseField& entity, const CRemApiLinkXPtr& link) : entity_(entity), link_(link) {}
  CKxBaseFieldServices(const CKxBaseFieldServices&) = delete;
  CKxBaseFieldServices& operator=(const CKxBaseFieldServices&) = delete;
  virtual ~CKxBaseFieldServices() = default;

  // Made alone: answers its own interface and IUnknown, every other interface E_NOINTERFACE.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT LoadFieldValues(BSTR record) override;
  HRESULT FindField(BSTR name, BSTR* value, LONG* level, LONG* result) override;
  HRESULT GetLoadedFieldValue(BSTR name, BSTR* value) override;
  HRESULT IsFieldModified(BSTR name, VARIANT_BOOL* modified) override;
  HRESULT GetID(VARIANT* id) override;
  HRESULT GetVirtual(VARIANT_BOOL* isVirtual) override;
  HRESULT GetField(BSTR name, VARIANT* value) override;
  HRESULT GetFieldBase(BSTR name, VARIANT* value) override;
  HRESULT PutField(BSTR name, VARIANT value) override;
  HRESULT PutFieldValueBase(BSTR name, VARIANT value) override;
  HRESULT GetFieldString(BSTR name, BSTR* value) override;
  HRESULT PutFieldString(BSTR name, BSTR value) override;
  HRESULT GetFieldLong(BSTR name, LONG* value) override;
  HRESULT PutFieldLong(BSTR name, LONG value) override;
  HRESULT GetFieldBool(BSTR name, VARIANT_BOOL* value) override;
  HRESULT PutFieldBool(BSTR name, VARIANT_BOOL value) override;
  HRESULT ClearFieldModified(BSTR name) override;
  HRESULT PutLoadedFieldValue(BSTR name, VARIANT value) override;
  HRESULT InvalidateFieldValue(BSTR name) override;
  // One row per modified field of the fetched levels, in name order.
  HRESULT GetModifiedFields(VARIANT* fields) override;
  HRESULT GetExtensibleIdText(BSTR* text) override;

  // The link the operations pass on; set before the part is handed to an extension.
  void BindLink(const CRemApiLinkXPtr& link) { link_ = link; }

 private:
  CKxBaseField& entity_;
  CRemApiLinkXPtr link_;
};
