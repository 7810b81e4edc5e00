/*
 * Reads the input one record at a time through one CFRec and builds the matching output record in
 * a second, ending at the end of the text or at the first malformed record.
 */
#include "runtime/records/extract_fields.h"

#include "runtime/records/cfrec.h"

namespace Global {

CBstr ExtractFields(const CBstr& names, const CBstr& recordText) {
  CBstrList wanted;
  names.Split(&wanted, u',');
  CFRec in(recordText);
  CFRec out;
  while (in.ReadRecord() > 0) {
    for (const CBstr& name : wanted) {
      if (in.IsAttribute(name.GetString())) out.AddItem(name.GetString(), in.GetValue(name.GetString()));
    }
    out.WriteRecord();
  }
  return CBstr(out.Buffer());
}

}  // namespace Global
