/*
 * Asks the server to turn an entity into a test-set folder and hands back the id it answers. The
 * arguments are packed into a request record, sent in one call, and the ID is read from the first
 * record of the reply. CBPModel's COM method supplies its own link and class id, and the shared
 * function does the rest, including turning a _com_error into an HRESULT.
 */
#include "instances/convert_to_test_set.h"

#include <string>

#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "instances/tree_rows.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime/strings/string_helpers.h"

namespace Global {

HRESULT ConvertEntityToTestSet(LONG fatherId, const CBstr& name, const CBstr& testFilter, const CBstr& groupBy,
                               LONG* folderId, const CRemApiLinkXPtr& link, REFCLSID source, REFIID iid) {
  if (!folderId) return E_POINTER;
  try {
    CFRec request;
    request.AddItem(u"FATHERID", CBstr(std::to_string(fatherId).c_str()));
    request.AddString(u"Name", name.GetString());
    if (!testFilter.IsEmpty()) request.AddString(u"TestFilter", testFilter.GetString());
    if (!groupBy.IsEmpty()) request.AddString(u"GroupBy", groupBy.GetString());
    CComBSTR answer;
    ServerCalls(link).GenericFRecCall(CComBSTR(u"ConvertEntityToTestSet"),
                                      CComBSTR(request.GetRecordString().GetString()), &answer);
    CFRec reply(KxBstrText(answer));
    // Collected in a local and stored after the last step that can throw, which is what keeps
    // *folderId untouched on failure.
    LONG id = 0;
    if (reply.ReadRecord() == 1) id = NAuxiliary::StringToLong(reply.GetValue(u"ID"));
    *folderId = id;
    return S_OK;
  } catch (const _com_error& error) {
    // Just _com_error is turned into an HRESULT here; other exception types pass on to the caller.
    return MakeKxError(error, source, iid);
  }
}

}  // namespace Global

HRESULT CBPModel::ConvertEntityToTestSet(LONG fatherId, BSTR name, BSTR testFilter, BSTR groupBy, LONG* folderId) {
  return KxMethod(this, "ConvertEntityToTestSet", KxIidOf<IConvertToTestSet>(), [&]() -> HRESULT {
    if (!folderId) return E_POINTER;
    return Global::ConvertEntityToTestSet(fatherId, CBstr(name), CBstr(testFilter), CBstr(groupBy), folderId, Link(),
                                          GetObjectCLSID(), KxIidOf<IConvertToTestSet>());
  });
}
