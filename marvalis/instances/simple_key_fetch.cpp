/*
 * Adds the table's name to a fetch request and sends it through the link's generic record call.
 */
#include "instances/simple_key_fetch.h"

#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace Global {

bool SendSimpleKeyFetch(const CBstr& request, const WCHAR* table, const CRemApiLinkXPtr& link, CBstr& reply) {
  CFRec record(request);
  // Only a negative read refuses the request; an empty one skips the read and goes out with
  // TABLE_NAME alone.
  if (!request.IsEmpty() && record.ReadRecord() < 0) return false;
  record.AddItem(u"TABLE_NAME", table);
  CComBSTR answer;
  ServerCalls(link).GenericFRecCall(CComBSTR(u"GetSimpleKeyEntity"), CComBSTR(record.GetRecordString().GetString()),
                                    &answer);
  reply = KxBstrText(answer);
  return true;
}

}  // namespace Global
