/*
 * Opens nested records, reads numbers and raises the failures for the risk-based testing settings.
 */
#include "customization/rbt_records.h"

#include "KxAPIOLELib_fwd.h"
#include "kx/format.h"
#include "kx/text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"

namespace Global {

namespace {
constexpr UINT kMissingRecordText = 351;
}  // namespace

void OpenRequiredRecord(const CFRec& outer, const WCHAR* name, CFRec& nested) {
  const WCHAR* value = outer.GetValue(name);
  nested.Open(value ? value : u"");
  // A missing item, an empty one and a text that yields no record fail alike. The nested record
  // has been reopened by then, so it no longer holds its former content.
  if (!value || !*value || nested.ReadRecord() != 1) {
    const CBstrFromResourceId format(kMissingRecordText);
    const std::u16string message = KxFormat(format.GetString(), name);
    throw CGenException(KxOLE_UNEXPECTED, message.c_str());
  }
}

void ThrowRBTInvalidParam(UINT textId) {
  throw CGenException(KxOLE_INVALID_PARAM, CBstrFromResourceId(textId).GetString());
}

// "12abc" gives 12, " -7" gives -7 and "abc" gives 0.
LONG RBTNumber(const WCHAR* text) { return text ? wcstol(text, nullptr, 10) : 0; }

}  // namespace Global
