// Writes a request record with the object model's writer, reads it with the transport's reader,
// and the other way round: the one record text form both libraries speak.
#include <cstdio>
#include <string>

#include "kx/windows.h"
#include "runtime/records/cfrec.h"
#include "support/kx_file_rec.h"
#include "support/kx_record.h"
#include "support/transport_error.h"

namespace {

void print(const char* title, const std::u16string& text) {
  std::printf("%s\n%s\n", title, KxToUtf8(text).c_str());
}

}  // namespace

int main() {
  CFRec request;
  request.AddItem(u"METHOD", u"POST");
  request.AddItem(u"ID", u"12");
  request.AddItem(u"NAME", u"Login fails on caf\u00e9 server");
  // The value is itself a braced record with line breaks, so the demo shows nested text passing
  // through both libraries.
  request.AddItem(u"PARAMS", u"{\r\nNAME:A,\r\nVALUE:1\r\n}\r\n");
  CBstr objectModelText = request.GetRecordString();
  print("Object model writes:", objectModelText.GetString());

  TKxFileRec reader;
  reader.SetText(objectModelText.GetString());
  try {
    // Reading can fail in two ways: false when no record is found, an exception when the text
    // cannot be read. Both end the demo with 1.
    if (!reader.ReadRecord()) {
      std::printf("the transport found no record\n");
      return 1;
    }
  } catch (const std::exception& error) {
    std::printf("the transport could not read it: %s\n", error.what());
    return 1;
  }
  std::printf("The transport reads %d items; name: %s\n\n", reader.Count(), KxToUtf8(reader.GetValue(u"NAME")).c_str());

  TKxRecord answer;
  answer.Add(u"RESULT", u"OK");
  // The item was written as "PARAMS" and is asked for as "params", so this step relies on a lookup
  // that ignores case, as does "result" further down.
  answer.Add(u"DETAILS", reader.GetValue(u"params"));
  std::u16string transportText = answer.GetText();
  print("Transport writes:", transportText);

  CFRec back(transportText.c_str());
  // This reader reports success as the number 1, not as a truth value.
  if (back.ReadRecord() != 1) {
    std::printf("the object model could not read it\n");
    return 1;
  }
  std::printf("The object model reads RESULT=%s and a nested record of %d characters\n",
              KxToUtf8(back.GetValue(u"result")).c_str(), static_cast<int>(std::u16string(back.GetValue(u"DETAILS")).size()));
  return 0;
}
