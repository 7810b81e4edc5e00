/*
 * Answers the calls that entity kinds make on parents, owners, factories and the server, using
 * values a test sets beforehand. The doubles for owners and factories also record what they were
 * asked, so a test can check the requests as well as the results. The data classes take their
 * factories from a script held by reference, so a change to it shows in the next call. Fetch
 * requests of pages and folders go on to the server link they are given.
 */
#include "kind_entities.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace kindtest {

namespace {

// The request travels as the call's only argument. The reply is assigned only after the call
// returns; a _com_error becomes the entity's own error result, and any other exception passes
// through.
HRESULT Fetch(CKxBaseField& entity, const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CComBSTR answer;
    Global::ServerCalls(link).GenericFRecCall(CComBSTR(u"GetSimpleKeyEntity"), CComBSTR(request.GetString()),
                                              &answer);
    // An empty answer may have a null data pointer, so an empty literal stands in for it.
    reply = CBstr(answer.View().data() ? answer.View().data() : u"", static_cast<int>(answer.Length()));
    return S_OK;
  } catch (const _com_error& error) {
    return entity.MakeKxErrorFromComError(error);
  }
}

// The caller receives its own reference and must release it. With no factory set, the output is
// null and the result E_FAIL.
HRESULT Give(const CComPtr<IBaseFactory>& factory, IBaseFactory** out) {
  if (!out) return E_POINTER;
  *out = factory;
  if (!factory) return E_FAIL;
  factory->AddRef();
  return S_OK;
}

}  // namespace

HRESULT NodeDouble::get_Path(BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (FAILED(pathFailure)) return Global::MakeError(pathFailure, u"The parent's path cannot be read.", GUID_NULL, GUID_NULL);
  *out = SysAllocString(path.c_str());
  return S_OK;
}

CComPtr<NodeDouble> MakeNode(const std::u16string& path) {
  return kxtest::MakeFake<NodeDouble>([&](NodeDouble& node) { node.path = path; });
}

HRESULT OwnerDouble::get_Field(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  // Recorded before the failure check, so failed reads are listed too.
  fieldsRead.emplace_back(name ? name : u"");
  if (FAILED(fieldFailure)) return Global::MakeError(fieldFailure, u"Item does not exist.", GUID_NULL, GUID_NULL);
  // A successful read gives an empty variant, whatever the field.
  VariantInit(value);
  return S_OK;
}

HRESULT FieldDouble::get_Name(BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocString(name.c_str());
  return S_OK;
}

HRESULT FactoryDouble::get_Fields(IList** fields) {
  if (!fields) return E_POINTER;
  HRESULT hr = Global::CreatePlainList(fields);
  if (FAILED(hr)) return hr;
  for (const std::u16string& fieldName : fieldNames) {
    CComPtr<FieldDouble> field = kxtest::MakeFake<FieldDouble>([&](FieldDouble& f) { f.name = fieldName; });
    // The true makes the variant take its own reference, so the field outlives the local pointer.
    hr = (*fields)->Add(_variant_t(static_cast<IDispatch*>(field.p), true));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT FactoryDouble::get_Item(VARIANT id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  _variant_t text;
  // Ids are compared as text: the number 12 and the text "12" find the same item. The type noted
  // below is the one originally passed.
  if (FAILED(VariantChangeType(&text, &id, 0, VT_BSTR))) return E_INVALIDARG;
  const std::u16string key(text.bstrVal ? text.bstrVal : u"");
  // Noted before the lookup, so ids without an item are recorded too; ids that cannot become text
  // are not.
  idsAsked.push_back(key);
  idTypesAsked.push_back(id.vt);
  auto found = items.find(key);
  if (found == items.end()) return E_INVALIDARG;
  *item = found->second;
  (*item)->AddRef();
  return S_OK;
}

HRESULT FactoryDouble::NewList(BSTR filter, IList** list) {
  if (!list) return E_POINTER;
  // The filter is only recorded. The new list holds all of listItems whatever it says.
  filtersAsked.emplace_back(filter ? filter : u"");
  HRESULT hr = Global::CreatePlainList(list);
  if (FAILED(hr)) return hr;
  for (const CComPtr<IDispatch>& item : listItems) {
    hr = (*list)->Add(_variant_t(item.p, true));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT PageData::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr&) {
  return Give(script_.ownerFactory, factory);
}
HRESULT PageData::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  return Fetch(*this, request, reply, link);
}
HRESULT FolderData::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr&) {
  return Give(script_.ownerFactory, factory);
}
HRESULT FolderData::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  return Fetch(*this, request, reply, link);
}
HRESULT TreeFolderData::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr&) {
  return Give(script_.ownerFactory, factory);
}
HRESULT TreeFolderData::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr&) {
  // Replaces whatever the caller's vector held, and each copied pointer holds its own reference.
  factories = script_.childFactories;
  return S_OK;
}

}  // namespace kindtest
