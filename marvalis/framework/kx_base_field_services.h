// CKxBaseFieldServices: the face of an entity data object that an extension reads and changes the
// entity through (IKxBaseFieldServices). It is made for one extension with that extension's
// server link and lives no longer than the entity; its AddRef and Release do not count, because
// the entity lives as long as its COM object. Each operation takes the entity's lock through the
// entity operation it calls.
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

  // Answers its own interface and IUnknown; the entity's extensions are not asked (no extension
  // is loaded yet), so every other interface is E_NOINTERFACE.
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

 private:
  CKxBaseField& entity_;
  CRemApiLinkXPtr link_;
};
