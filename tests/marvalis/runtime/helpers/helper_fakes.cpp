/*
 * Each call notes its arguments before it looks at the result field the test has set, so a call
 * made to fail still appears in the recorded lists. The success path then copies the test's values
 * out, giving the caller its own string or reference to free. The storage fake also reads the link
 * fake's flag at the moment of the call, which lets a test check the order of the two.
 */
#include "helper_fakes.h"

#include <stdexcept>

#include "kx/com/error_info.h"
#include "support/com_text.h"

namespace fakes {

namespace {

using kxtest::AllocText;

}  // namespace

using kxtest::Text;

// ----- RemApi

HRESULT RemApi::GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) {
  functions.push_back(Text(FunctionName));
  requests.push_back(Text(Request));
  // Response is not written on this path; the caller gets only the code and the error text.
  if (FAILED(result)) return KxErrorAtBoundary(result, failureText.c_str(), u"Fake.RemApi", IID_IKxServerApi);
  *Response = AllocText(answer);
  return result;
}

// ----- ServicesLink

HRESULT ServicesLink::ServerApi(IUnknown** api) {
  *api = nullptr;
  if (FAILED(transportResult)) return transportResult;
  return transport.CopyTo(api);
}

HRESULT ServicesLink::ContextFlag(LONG* value) {
  *value = 0;
  if (FAILED(contextResult)) return contextResult;
  // Without a context the getter answers S_FALSE and 0, which is no failure, while the setter
  // below refuses with E_UNEXPECTED.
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

// ----- Storage

HRESULT Storage::put_ClientPath(BSTR path) {
  clientPaths.push_back(Text(path));
  return clientResult;
}

HRESULT Storage::put_ServerPath(BSTR path) {
  serverPaths.push_back(Text(path));
  // Every call overwrites the snapshot; without a link it stays at -100.
  if (link) flagDuringServerPath = link->contextFlag;
  return serverResult;
}

// ----- ListSource

HRESULT ListSource::FilterRequest(BSTR filter, BSTR* record) {
  filtersSeen.push_back(Text(filter));
  *record = nullptr;
  if (FAILED(filterResult)) return filterResult;
  *record = AllocText(filterRecord);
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

HRESULT Graph::put_Property(LONG id, VARIANT value) {
  set.emplace_back(id, _variant_t(value));
  // The property is already recorded here, even when its id is listed to fail.
  auto failure = failures.find(id);
  return failure == failures.end() ? S_OK : failure->second;
}

// ----- SystemFields

HRESULT SystemFields::FieldProperty(BSTR field, BSTR property, BSTR* value) {
  asked.push_back(Text(field) + u"/" + Text(property));
  *value = nullptr;
  if (FAILED(result)) return result;
  // A field missing from byCode is answered with empty text and S_OK.
  auto found = byCode.find(Text(field));
  *value = AllocText(found == byCode.end() ? std::u16string() : found->second);
  return S_OK;
}

// ----- ProductInfo and Connection

HRESULT ProductInfo::get_ZnVersionEx(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) {
  if (FAILED(result)) return result;
  *major = numbers[0];
  *minor = numbers[1];
  *minorMinor = numbers[2];
  *build = numbers[3];
  return result;
}

HRESULT Connection::ProductInfo(IProductInfo2** out) {
  *out = nullptr;
  if (FAILED(result)) return result;
  *out = info;
  if (info) info->AddRef();
  return S_OK;
}

// ----- Filter

HRESULT Filter::ThrowWhenAsked(void* self, REFIID, void**, DWORD_PTR) {
  // S_FALSE from a blind entry lets the lookup go on to the next map entry. The IUnknown entry
  // stands before this one, so identity queries never throw.
  if (static_cast<Filter*>(self)->throwOnQuery) throw std::runtime_error("query failed");
  return S_FALSE;
}

}  // namespace fakes
