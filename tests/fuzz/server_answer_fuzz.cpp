// Feeds arbitrary bytes to the reading of server answers. The first byte picks the out values the
// call expects and whether they are filled on failure; the rest, taken as UTF-8, is the answer.
// Reading must never crash or hang; it either fails with an OLE error (which the call pipeline
// hands to the caller) or gives one out value per template, each of a type the template allows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kx/codepage.h"
#include "transport/kx_web_params_string.h"
#include "support/ole_error.h"

namespace {

bool TypeFits(const VARIANT& value, TKxValueKind kind) {
  if (value.vt == VT_EMPTY || value.vt == (VT_ARRAY | VT_UI1)) return true;
  switch (kind) {
    case TKxValueKind::Integer:
      return value.vt == VT_I4;
    case TKxValueKind::Int64:
      return value.vt == VT_I8;
    case TKxValueKind::Boolean:
      return value.vt == VT_BOOL && (value.boolVal == VARIANT_TRUE || value.boolVal == VARIANT_FALSE);
    default:
      return value.vt == VT_BSTR;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr TKxValueKind kKinds[] = {TKxValueKind::Integer, TKxValueKind::Boolean,    TKxValueKind::Int64,
                                     TKxValueKind::WideString, TKxValueKind::AnsiString, TKxValueKind::Variant};
  const uint8_t pick = data[0];
  const bool fillAlways = (pick & 0x80) != 0;
  std::vector<TKxValueKind> outs;
  for (int i = 0; i < (pick & 0x03) + 1; ++i) outs.push_back(kKinds[(pick >> (2 + i)) % 6]);
  const std::u16string answer = KxFromUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    const TKxServerAnswer result = KxWebParamsString::ProcessServerAnswer(answer, outs, fillAlways);
    if (result.OutValues.size() != outs.size()) std::abort();
    for (size_t i = 0; i < outs.size(); ++i) {
      const VARIANT& value = result.OutValues[i];
      if (!TypeFits(value, outs[i])) std::abort();
      if (result.Error.Code != 0 && !fillAlways && value.vt != VT_EMPTY) std::abort();
    }
  } catch (const EOleSysError&) {
  }
  return 0;
}
