/*
 * Walks a record text depth first: a value that starts with '{' is read as a record text of its
 * own by recursion, any other adds its first character.
 */
#include "record_reading.h"

#include "runtime/records/cfrec.h"

namespace benchsupport {

size_t ReadRecords(const WCHAR* text, int& records) {
  CFRec reader(text);
  size_t touched = 0;
  while (reader.ReadRecord() == 1) {
    ++records;
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i) {
      const WCHAR* value = reader.GetValuePos(i);
      if (value[0] == u'{')
        touched += ReadRecords(value, records);
      else
        touched += value[0];
    }
  }
  return touched;
}

}  // namespace benchsupport
