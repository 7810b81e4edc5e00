/*
 * Parses an initialisation text into a field record and turns a transport error of the reader into
 * the OLE system error that the initialisation methods handle.
 */
#include "transport/session_init_record.h"

#include <string>

#include "kx/hresult.h"
#include "support/kx_file_rec.h"
#include "support/transport_error.h"
#include "support/ole_error.h"

TKxRecord ReadInitRecord(std::u16string_view text) {
  TKxFileRec reader(true);
  reader.SetText(std::u16string(text));
  try {
    static_cast<void>(reader.ReadRecord());  // an empty text gives an empty record
  } catch (const ETransportError& error) {
    throw EOleSysError(u"The initialisation record cannot be read: " + error.Message(), E_UNEXPECTED);
  }
  return reader.Record();
}
