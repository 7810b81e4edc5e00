// KxBaseFieldStubTemplate<T>: the field level of the data classes whose entity kind the server's
// extensions define (T is the entity data class: CKxBaseField or one of its simple-key kinds).
// The data object is an ExtensibleEntityBase<...> of the class: its extension objects are loaded
// and notified at each initialisation, and the levels then ask them for their level interfaces
// (QueryStubLevels, bottom-up; the first object answering a level serves it). A level pointer
// holds no reference: the one the answer took on the data object is given back at once.
//
// The field level hands the entity's post, fetch, field access, notices and new-item values to
// IFieldStubExtension. The flow-driven steps (_BeforePost_, _AfterPost_, OnNotify) preset the flow
// word to 1000; only 1000 lets the own step run. The replacing steps (_DoPost_, SendFetchRequest)
// run the own step when the extension answers E_NOTIMPL: the simple-key kinds post with
// "PostSimpleKeyEntity" and fetch with "GetSimpleKeyEntity" (TABLE_NAME added after the extension
// saw the request); the field-only classes have no own step and answer E_NOTIMPL, so an entity
// is never read as fetched when nothing was. Without a field-level extension an operation with an
// own step runs it, the others (get_Field, PutFieldValue) answer E_NOTIMPL.
//
// Errors: a _com_error raised inside an override becomes its HRESULT with error information naming
// the entity's coclass and interface (EntityInterfaceId). Threads: the overrides take no lock of
// their own; the extensions are called on the caller's thread.
#pragma once

#include "framework/kx_base_field.h"
#include "instances_entities.h"
#include "kx/com/comptr.h"

struct IExtensionServiceProvider;

namespace kxstub {

// The extension service provider of the link (null when none can be had); released by the holder
// after the one call it is made for.
CComPtr<IExtensionServiceProvider> ServiceProviderOf(const CRemApiLinkXPtr* link);
// The extension objects' first answer for iid from the data object's aggregator, with the
// reference the answer took given back; null when none answers.
IUnknown* QueryLevelOf(CKxBaseField& data, REFIID iid);
// The text of a BSTR the callee allocated, freed.
CBstr TakeText(BSTR text);

}  // namespace kxstub

template <class T>
class KxBaseFieldStubTemplate : public T {
 public:
  explicit KxBaseFieldStubTemplate(const CObjectTypeInfo* type) : T(type) {}

  // The result of the top level's query (0 served, 1 not) unless the entity's own initialisation
  // failed; for the field-only classes the own initialisation's result.
  HRESULT Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                     const VARIANT& id) override;
  // Runs after the extension objects were loaded and notified: the levels' queries.
  void OnInitializing(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                      const VARIANT& id) override;
  // The own step first; a new entity then takes the extension's GetNewItemValues record as its
  // loaded values (unmodified) and the extension's answer is the result.
  HRESULT InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) override;
  HRESULT get_Field(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link,
                    bool typed = true) override;
  HRESULT PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                        const CRemApiLinkXPtr& link) override;
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  HRESULT _AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // The extension's answer; without an extension, or when it answers E_NOTIMPL, the entity's own
  // step applies the reply.
  HRESULT ApplyPostReply(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) override;
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;
  // The extension sees a copy of the notice text; what it hands back is not used.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;

  IFieldStubExtension* FieldExtension() const { return field_; }

 protected:
  // Asks the levels from the field level up; -1 from the field level (it has no 0/1 answer), each
  // level above answers 0 when an extension serves it and 1 when none does.
  virtual int QueryStubLevels();
  // The interface id errors of this entity name.
  virtual REFIID EntityInterfaceId() const;
  // A _com_error as the operation's HRESULT with error information.
  HRESULT FromComError(const _com_error& error);
  // The own fetch of the simple-key kinds: TABLE_NAME added, "GetSimpleKeyEntity".
  HRESULT FetchSimpleKeyEntity(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link);

 private:
  IFieldStubExtension* field_ = nullptr;
  int levelResult_ = -1;
};
