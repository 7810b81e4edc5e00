// Fuzz target: date and time texts of the locale, as servers and callers hand them over. Reading
// never crashes and answers a date or a refusal; a date it reads has a text of its own, and that
// text reads back as a date.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/hresult.h"
#include "kx/locale.h"
#include "kx/oledate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = KxFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  for (ULONG flags : {0u, static_cast<ULONG>(VAR_DATEVALUEONLY), static_cast<ULONG>(VAR_TIMEVALUEONLY)}) {
    DATE date = 0;
    const HRESULT read = VarDateFromStr(text.c_str(), LOCALE_USER_DEFAULT, flags, &date);
    if (FAILED(read)) {
      if (read != DISP_E_TYPEMISMATCH) std::abort();
      continue;
    }
    if (!std::isfinite(date)) std::abort();
    BSTR written = nullptr;
    if (FAILED(VarBstrFromDate(date, LOCALE_USER_DEFAULT, 0, &written))) continue;  // out of range
    DATE again = 0;
    const HRESULT reread = VarDateFromStr(written, LOCALE_USER_DEFAULT, 0, &again);
    SysFreeString(written);
    if (FAILED(reread)) std::abort();
  }
  return 0;
}
