/*
 * Fetches one section's text from the server by sending a single-item record and reading the item
 * of the same name from the reply.
 */
#include "customization/snapshot_section.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

HRESULT FetchCustomizationSectionText(const CRemApiLinkXPtr& link, const WCHAR* itemName, const WCHAR* request,
                                      CBstr& text) {
  CFRec record;
  record.AddItem(itemName, request ? request : u"");
  CComBSTR reply;
  Global::ServerCalls(link).GetProjectCustomizationData(CComBSTR(record.GetRecordString().GetString()), &reply);
  CFRec answer(KxBstrText(reply));
  // Checking for the item separates a missing one from one that is present but empty, which
  // returns S_OK.
  if (answer.ReadRecord() != 1 || !answer.IsAttribute(itemName)) {
    text = CBstr(u"");
    return S_FALSE;
  }
  text = CBstr(answer.GetValue(itemName));
  return S_OK;
}
