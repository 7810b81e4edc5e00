// The member bodies of KxBaseFieldStubTemplate<T>; included only where the templates are
// instantiated (stub_data_classes.cpp).
#pragma once

#include <type_traits>

#include "connection/server_link_calls.h"
#include "framework/kx_base_simple_key_field.h"
#include "instances/simple_key_fetch.h"
#include "instances/stubs/field_stub_template.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "metadata_extension_services.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

// Decides at compile time whether T has an own post and fetch. _DoPost_ and SendFetchRequest test
// it with if constexpr, so the own-step calls are not instantiated for the field-only classes.
template <class T>
constexpr bool kKxStubHasSimpleKey = std::is_base_of_v<CKxBaseSimpleKeyField, T>;

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew,
                                               bool virtualFather, const VARIANT& id) {
  const HRESULT hr = T::Initialize(link, isVirtual, isNew, virtualFather, id);
  // levelResult_ holds what OnInitializing last stored and starts at -1, which keeps the own
  // result. With an own S_OK and a stored 1 the caller gets 1, that is S_FALSE: still a success to
  // FAILED(), but not equal to S_OK.
  if (FAILED(hr) || levelResult_ < 0) return hr;
  return levelResult_;
}

template <class T>
void KxBaseFieldStubTemplate<T>::OnInitializing(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew,
                                                bool virtualFather, const VARIANT& id) {
  // The call is virtual, so the most derived level's answer is stored. It comes before the base
  // step so that the level pointers are already set when that step runs.
  levelResult_ = QueryStubLevels();
  T::OnInitializing(link, isVirtual, isNew, virtualFather, id);
}

template <class T>
int KxBaseFieldStubTemplate<T>::QueryStubLevels() {
  // The answer is the pointer the object gave for this very interface id, so a static_cast is
  // enough; the id and the cast type must change together. field_ is borrowed and is replaced, by
  // null too, at each query.
  field_ = static_cast<IFieldStubExtension*>(kxstub::QueryLevelOf(*this, KxIidOf<IFieldStubExtension>()));
  // A negative value can't be mistaken for a level's 0 or 1, and Initialize then returns the
  // entity's own result.
  return -1;
}

template <class T>
REFIID KxBaseFieldStubTemplate<T>::EntityInterfaceId() const {
  return KxIidOf<IBaseFieldExMail>();
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::FromComError(const _com_error& error) {
  return Global::MakeKxError(error, this->Type().clsid_, EntityInterfaceId());
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) {
  const HRESULT own = T::InitNewItem(id, link);
  // An entity that isn't new keeps its own result: the extension's values are defaults for new
  // items and must not overwrite an existing one.
  if (FAILED(own) || !this->IsNewFlag() || !field_) return own;
  try {
    BSTR values = nullptr;
    const HRESULT hr = field_->GetNewItemValues(kxstub::ServiceProviderOf(&link), &values);
    // Taken before hr is tested, so that the BSTR is freed even when the extension failed after
    // allocating it.
    const CBstr record = kxstub::TakeText(values);
    // An empty record is no error: no field is set and the extension's own success code goes back.
    if (FAILED(hr) || record.IsEmpty()) return hr;
    CFRec reader(record);
    if (reader.ReadRecord() != 1) return hr;
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i) {
      // An attribute without a value is put as empty text rather than skipped, so the field still
      // counts among the loaded ones.
      const WCHAR* value = reader.GetValuePos(i);
      const HRESULT put =
          this->PutLoadedFieldValue(CBstr(reader.GetAttributeName(i)), _variant_t(value ? value : u""), link);
      // The first field that can't be put ends the loop; fields put before it keep their new
      // values.
      if (FAILED(put)) return put;
    }
    return hr;
  } catch (const _com_error& error) {
    return FromComError(error);
  }
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::get_Field(const WCHAR* name, VARIANT* value, IDispatch* item,
                                              const CRemApiLinkXPtr& link, bool typed) {
  if (!field_) return E_NOTIMPL;
  try {
    // typed is mapped by hand because VARIANT_TRUE is -1, while a converted bool would give 1.
    return field_->GetFieldValue(kxstub::ServiceProviderOf(&link), CComBSTR(name), value, item,
                                 typed ? VARIANT_TRUE : VARIANT_FALSE);
  } catch (const _com_error& error) {
    return FromComError(error);
  }
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                                  const CRemApiLinkXPtr& link) {
  if (!field_) return E_NOTIMPL;
  try {
    return field_->PutFieldValue(kxstub::ServiceProviderOf(&link), CComBSTR(name), value, item);
  } catch (const _com_error& error) {
    return FromComError(error);
  }
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!field_) return T::_BeforePost_(record, item, link);
  // Preset so that an extension that doesn't touch the flow word lets the own step run.
  LONG flow = kExtensionFlowContinue;
  HRESULT hr;
  try {
    // The extension gets its own BSTR by address and may replace it. Allocating by length keeps
    // the whole record, embedded nulls included.
    BSTR text = SysAllocStringLen(record.GetString(), static_cast<UINT>(record.GetLength()));
    hr = field_->BeforePost(kxstub::ServiceProviderOf(&link), &text, item, &flow);
    // Whatever the extension left in text becomes the record before hr and flow are looked at, so
    // the own step below posts the changed text.
    record = kxstub::TakeText(text);
  } catch (const _com_error& error) {
    hr = FromComError(error);
  }
  // E_NOTIMPL runs the own step whatever the flow says. The extension's hr is returned only when
  // it also changed the flow: S_OK with flow 0 skips the own step and returns S_OK, while S_OK
  // with flow 1000 returns the own step's result.
  if (hr == E_NOTIMPL || flow == kExtensionFlowContinue) return T::_BeforePost_(record, item, link);
  return hr;
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::_AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (!field_) return T::_AfterPost_(reply, item, link);
  LONG flow = kExtensionFlowContinue;
  HRESULT hr;
  try {
    hr = field_->AfterPost(kxstub::ServiceProviderOf(&link), CComBSTR(reply.GetString()), item, &flow);
  } catch (const _com_error& error) {
    hr = FromComError(error);
  }
  // The same rule as in _BeforePost_, but the reply is const here: the extension gets a copy and
  // the own step sees the reply unchanged.
  if (hr == E_NOTIMPL || flow == kExtensionFlowContinue) return T::_AfterPost_(reply, item, link);
  return hr;
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link,
                                             LONG flags) {
  // Starting from E_NOTIMPL sends a missing extension and one that declines down the same path to
  // the own step.
  HRESULT hr = E_NOTIMPL;
  if (field_) {
    try {
      BSTR answer = nullptr;
      hr = field_->DoPost(kxstub::ServiceProviderOf(&link), CComBSTR(record.GetString()), &answer);
      const CBstr text = kxstub::TakeText(answer);
      // The reply is replaced for each answer but E_NOTIMPL, failures included, so a declining
      // extension leaves no text behind for the own step.
      if (hr != E_NOTIMPL) reply = text;
    } catch (const _com_error& error) {
      // A raised error ends the post here. Falling through could send the record a second time
      // after the extension had already begun posting it.
      return FromComError(error);
    }
  }
  if (hr != E_NOTIMPL) return hr;
  if constexpr (kKxStubHasSimpleKey<T>) {
    return T::_DoPost_(record, reply, link, flags);
  } else {
    static_cast<void>(flags);
    return Global::MakeError(E_NOTIMPL, u"The post of this entity is not available.", this->Type().clsid_,
                             EntityInterfaceId());
  }
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::ApplyPostReply(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  if (field_) {
    try {
      const HRESULT hr = field_->ApplyPostReply(kxstub::ServiceProviderOf(&link), CComBSTR(reply.GetString()));
      // Each answer but E_NOTIMPL is final, failures too; the own step must not apply a reply the
      // extension has already handled.
      if (hr != E_NOTIMPL) return hr;
    } catch (const _com_error& error) {
      return FromComError(error);
    }
  }
  return T::ApplyPostReply(reply, item, link);
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  // Works like _DoPost_: E_NOTIMPL stands for both no extension and a declined request, and leaves
  // reply as it was.
  HRESULT hr = E_NOTIMPL;
  if (field_) {
    try {
      BSTR answer = nullptr;
      hr = field_->FetchEntity(kxstub::ServiceProviderOf(&link), CComBSTR(request.GetString()), &answer);
      const CBstr text = kxstub::TakeText(answer);
      if (hr != E_NOTIMPL) reply = text;
    } catch (const _com_error& error) {
      // Returned at once, so a raised error does not lead to a second fetch through the own step.
      return FromComError(error);
    }
  }
  if (hr != E_NOTIMPL) return hr;
  if constexpr (kKxStubHasSimpleKey<T>) {
    return FetchSimpleKeyEntity(request, reply, link);
  } else {
    // Success here would read the entity as fetched and empty.
    reply = CBstr();
    return Global::MakeError(E_NOTIMPL, u"The fetch of this entity is not available.", this->Type().clsid_,
                             EntityInterfaceId());
  }
}

template <class T>
HRESULT KxBaseFieldStubTemplate<T>::FetchSimpleKeyEntity(const CBstr& request, CBstr& reply,
                                                         const CRemApiLinkXPtr& link) {
  try {
    // A false result means that the request could not be read as a field record, and becomes
    // E_INVALIDARG; errors of the call itself arrive as exceptions and are handled below.
    if (!Global::SendSimpleKeyFetch(request, this->TableName(), link, reply))
      return Global::MakeError(E_INVALIDARG, u"The fetch request is not a field record.", this->Type().clsid_,
                               EntityInterfaceId());
    return S_OK;
  } catch (const _com_error& error) {
    return FromComError(error);
  } catch (...) {
    // Exceptions of other C++ types are turned into an HRESULT as well, because the callers work
    // with result codes.
    return this->ErrorFromCurrentException();
  }
}

template <class T>
LONG KxBaseFieldStubTemplate<T>::OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) {
  // A delivery during the last release reaches no extension: they may be gone.
  if (!field_ || this->LastReleaseBegun()) return T::OnNotify(payload, link);
  LONG flow = kExtensionFlowContinue;
  HRESULT hr;
  try {
    // A copy, because the extension gets the BSTR by address and could replace it; the own step
    // below must see the payload as it was delivered.
    BSTR copy = SysAllocStringLen(payload.text.GetString(), static_cast<UINT>(payload.text.GetLength()));
    hr = field_->OnNotify(kxstub::ServiceProviderOf(link), payload.event, &copy, &flow);
    SysFreeString(copy);
  } catch (const _com_error& error) {
    hr = FromComError(error);
  }
  // The flow word alone decides here, unlike in the post steps: with flow 0 even E_NOTIMPL is
  // returned as the result and the own step is skipped.
  if (flow == kExtensionFlowContinue) return T::OnNotify(payload, link);
  return hr;
}
