/*
 * Asks GetFieldSize for the column and turns its -100 into the error text and code 2, which leaves
 * *fieldSize as it was.
 */
#include "exports/field_size_export.h"

#include "frame/module_state.h"
#include "lookups/field_lookups.h"
#include "text/string_list.h"
#include "translate/translate.h"

int32_t WriteFieldSize(std::u16string_view table, const char* fieldName, int32_t* fieldSize) {
  const int32_t size = GetFieldSize(table, PCharToStr(fieldName));
  if (size == -100) {
    FlatApi().lastError = TranslateStr(u"Field not found");
    return 2;
  }
  if (fieldSize) *fieldSize = size;
  return 0;
}
