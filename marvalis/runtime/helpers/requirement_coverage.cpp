/*
 * Runs the coverage query in four steps: make a factory, build the request, ask the server, turn
 * the answer into a list. The same factory and filter text serve both the request and the answer.
 * The first step that fails ends the query with its HRESULT, and the smart pointers release what
 * was obtained so far.
 */
#include "runtime/helpers/requirement_coverage.h"

#include "ferrant_api_raising.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "runtime/errors/make_error.h"
#include "runtime/com/method_boundary.h"
#include "runtime/helpers/helper_services.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace Global {

namespace {

// Only VARIANT_TRUE (-1) gives "Y"; a caller's 1 gives "N".
const WCHAR* YesNo(VARIANT_BOOL value) { return value == VARIANT_TRUE ? u"Y" : u"N"; }


// The factory filter's request record with the coverage query's own items.
HRESULT BuildRequest(_IKxFilteredListSource* factory, const CComBSTR& filter, LONG requirementId,
                     VARIANT_BOOL recursive, VARIANT_BOOL others, VARIANT_BOOL directLinkage, CBstr& request) {
  CComBSTR filterRecord;
  HRESULT hr = factory->FilterRequest(filter, &filterRecord);
  if (FAILED(hr)) return hr;
  CFRec record;
  // An empty filter record is no error: the request then carries just the four items added below.
  if (filterRecord.Length() != 0) {
    record.Open(CBstr(static_cast<const WCHAR*>(filterRecord.str_), static_cast<int>(filterRecord.Length())));
    if (record.ReadRecord() < 0) {
      return MakeError(E_UNEXPECTED, u"The filter's request record cannot be read.", GUID_NULL, GUID_NULL);
    }
  }
  // Added once the filter's record has been read, so that one record text carries the filter and
  // the query's own items.
  record.AddLong(u"ID", requirementId);
  record.AddItem(u"RECURSIVE", YesNo(recursive));
  record.AddItem(u"OTHERS", YesNo(others));
  record.AddItem(u"DIRECT_LINKAGE", YesNo(directLinkage));
  request = record.GetRecordString();
  return S_OK;
}

HRESULT AskServer(_IKxServerLinkServices* link, const CBstr& request, CComBSTR& answer) {
  CComPtr<IUnknown> transport;
  HRESULT hr = link->ServerApi(&transport);
  if (FAILED(hr)) return hr;
  // A successful HRESULT does not prove that a pointer was given, and the next step calls through
  // it.
  if (!transport) return E_POINTER;
  CComPtr<IKxServerApi> api;
  hr = transport->QueryInterface(IID_IKxServerApi, reinterpret_cast<void**>(&api));
  if (FAILED(hr)) return hr;
  // The raising wrapper reports a failed call as a _com_error, which becomes an HRESULT again
  // here. An exception of another type passes on to the caller.
  try {
    KxRaising<IKxServerApi>(api).GenericFRecCall(CComBSTR(u"GetRepresentativeRequirementCoverage"), KxComBstr(request),
                                                 &answer);
  } catch (const _com_error& error) {
    return MakeKxError(error, GUID_NULL, GUID_NULL);
  }
  return S_OK;
}

}  // namespace

HRESULT GetRepresentativeRequirementCoverage(_IKxServerLinkServices* link, const CBstr& filter, LONG requirementId,
                                             VARIANT_BOOL recursive, VARIANT_BOOL others,
                                             VARIANT_BOOL directLinkage, IList** result) {
  // The result is checked and set to null before anything else can fail, so the early returns
  // below leave the caller a null pointer.
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!link) return E_POINTER;
  return KxHelperMethod([&]() -> HRESULT {
    CComPtr<_IKxFilteredListSource> factory;
    HRESULT hr = MakeCoverageFactory(link, &factory);
    if (FAILED(hr)) return hr;
    if (!factory) return E_POINTER;
    CComBSTR filterText = KxComBstr(filter);
    CBstr request;
    hr = BuildRequest(factory, filterText, requirementId, recursive, others, directLinkage, request);
    if (FAILED(hr)) return hr;
    CComBSTR answer;
    hr = AskServer(link, request, answer);
    if (FAILED(hr)) return hr;
    CComVariant list;
    hr = factory->ListFromAnswer(answer, filterText, &list);
    if (FAILED(hr)) return hr;
    // The type is checked first, because pdispVal means something only in a VT_DISPATCH value.
    if (list.vt != VT_DISPATCH || !list.pdispVal) return E_POINTER;
    // Gives the caller a reference of its own; the one in the VARIANT is released when the lambda
    // ends.
    return list.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(result));
  });
}

HRESULT GetRepresentativeRequirementCoverageAll(_IKxServerLinkServices* link, const CBstr& filter,
                                                VARIANT_BOOL recursive, VARIANT_BOOL others,
                                                VARIANT_BOOL directLinkage, IList** result) {
  // The -1 is not treated specially here: it travels to the server as the ID item.
  return GetRepresentativeRequirementCoverage(link, filter, -1, recursive, others, directLinkage, result);
}

}  // namespace Global
