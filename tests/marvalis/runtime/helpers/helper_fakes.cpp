#include "helper_fakes.h"

#include <stdexcept>

#include "kx/com/error_info.h"

namespace fakes {

namespace {

BSTR Alloc(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

}  // namespace

std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// ----- RemApi

HRESULT RemApi::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IKxServerApi* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IKxServerApi, out) ||
      Offer(iid, static_cast<ISupportErrorInfo*>(this), IID_ISupportErrorInfo, out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT RemApi::GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) {
  functions.push_back(Text(FunctionName));
  requests.push_back(Text(Request));
  if (FAILED(result)) return KxErrorAtBoundary(result, failureText.c_str(), u"Fake.RemApi", IID_IKxServerApi);
  *Response = Alloc(answer);
  return result;
}

// ----- ServicesLink

HRESULT ServicesLink::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  _IKxServerLinkServices* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, KxIidOf<_IKxServerLinkAccess>(), out) ||
      Offer(iid, self, KxIidOf<_IKxServerLinkServices>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT ServicesLink::UserSession(_IKxUserSessionAccess** out) {
  *out = session;
  if (session) session->AddRef();
  return S_OK;
}

HRESULT ServicesLink::ProjectProperties(IProjectProperties** out) {
  *out = properties;
  if (!properties) return E_FAIL;
  properties->AddRef();
  return S_OK;
}

HRESULT ServicesLink::ProjectParameter(BSTR name, BSTR* value) {
  auto found = parameters.find(Text(name));
  *value = Alloc(found == parameters.end() ? std::u16string() : found->second);
  return S_OK;
}

HRESULT ServicesLink::ServerApi(IUnknown** api) {
  *api = nullptr;
  if (FAILED(transportResult)) return transportResult;
  *api = transport;
  if (transport) transport->AddRef();
  return S_OK;
}

HRESULT ServicesLink::ContextFlag(LONG* value) {
  *value = 0;
  if (FAILED(contextResult)) return contextResult;
  if (!hasContext) return S_FALSE;
  *value = contextFlag;
  return S_OK;
}

HRESULT ServicesLink::SetContextFlag(LONG value) {
  flagsSet.push_back(value);
  if (FAILED(contextResult)) return contextResult;
  if (!hasContext) return E_UNEXPECTED;
  contextFlag = value;
  return S_OK;
}

ServicesLink::~ServicesLink() {
  if (session) session->Release();
  if (properties) properties->Release();
  if (transport) transport->Release();
}

// ----- Storage

HRESULT Storage::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IExtendedStorage* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<IExtendedStorage>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Storage::put_ClientPath(BSTR path) {
  clientPaths.push_back(Text(path));
  return clientResult;
}

HRESULT Storage::put_ServerPath(BSTR path) {
  serverPaths.push_back(Text(path));
  if (link) flagDuringServerPath = link->contextFlag;
  return serverResult;
}

// ----- ListSource

HRESULT ListSource::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  _IKxFilteredListSource* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, KxIidOf<_IKxFilteredListSource>(), out)) return S_OK;
  return E_NOINTERFACE;
}

HRESULT ListSource::FilterRequest(BSTR filter, BSTR* record) {
  filtersSeen.push_back(Text(filter));
  *record = nullptr;
  if (FAILED(filterResult)) return filterResult;
  *record = Alloc(filterRecord);
  return S_OK;
}

HRESULT ListSource::ListFromAnswer(BSTR answer, BSTR filter, VARIANT* list) {
  answerSeen = Text(answer);
  listFilterSeen = Text(filter);
  VariantInit(list);
  if (FAILED(listResult)) return listResult;
  return VariantCopy(list, &listValue);
}

// ----- Graph

HRESULT Graph::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IGraphDefinition* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<IGraphDefinition>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Graph::put_Property(LONG id, VARIANT value) {
  set.emplace_back(id, _variant_t(value));
  auto failure = failures.find(id);
  return failure == failures.end() ? S_OK : failure->second;
}

// ----- SystemFields

HRESULT SystemFields::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  _IKxSystemFieldsAccess* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, KxIidOf<_IKxSystemFieldsAccess>(), out)) return S_OK;
  return E_NOINTERFACE;
}

HRESULT SystemFields::FieldProperty(BSTR field, BSTR property, BSTR* value) {
  asked.push_back(Text(field) + u"/" + Text(property));
  *value = nullptr;
  if (FAILED(result)) return result;
  auto found = byCode.find(Text(field));
  *value = Alloc(found == byCode.end() ? std::u16string() : found->second);
  return S_OK;
}

// ----- ProductInfo and Connection

HRESULT ProductInfo::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IProductInfo2* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<IProductInfo2>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT ProductInfo::ZnVersionEx(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) {
  if (FAILED(result)) return result;
  *major = numbers[0];
  *minor = numbers[1];
  *minorMinor = numbers[2];
  *build = numbers[3];
  return result;
}

HRESULT Connection::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  _IKxConnectionAccess* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, KxIidOf<_IKxConnectionAccess>(), out)) return S_OK;
  return E_NOINTERFACE;
}

HRESULT Connection::ProductInfo(IProductInfo2** out) {
  *out = nullptr;
  if (FAILED(result)) return result;
  *out = info;
  if (info) info->AddRef();
  return S_OK;
}

Connection::~Connection() {
  if (info) info->Release();
}

// ----- Filter

HRESULT Filter::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (throwOnQuery) throw std::runtime_error("query failed");
  IKxFilter2* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<IKxFilter2>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

}  // namespace fakes
