#include "runtime/helpers/tree_node_name.h"

#include <string>

#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"

namespace Global {

// Trims before checking, so the caller's name stays trimmed even when it is refused. For "  ab "
// the length is 5, first becomes 2 and end 4, which leaves "ab".
HRESULT ValidateTreeNodeName(CBstr& name, bool allowBackslash) {
  const WCHAR* text = name.GetString();
  const int length = lstrlenW(text);
  int first = 0;
  int end = length;
  while (first < end && iswspace(text[first])) ++first;
  while (end > first && iswspace(text[end - 1])) --end;
  if (first != 0 || end != length) name = CBstr(text + first, end - first);
  if (end == first) {
    return MakeKxError(FIELD_E_VERIFIED, u"Invalid  name. Empty name is not allowed", GUID_NULL, GUID_NULL);
  }
  const WCHAR* forbidden = allowBackslash ? u"^*" : u"\\^*";
  // Fetches the pointer again, because the assignment above may have replaced the buffer that text
  // points into.
  for (const WCHAR* c = name.GetString(); *c; ++c) {
    if (wcschr(forbidden, *c)) {
      std::u16string message = u"The characters ";
      message += forbidden;
      message += u" are not allowed.";
      return MakeKxError(FIELD_E_VERIFIED, message.c_str(), GUID_NULL, GUID_NULL);
    }
  }
  return S_OK;
}

}  // namespace Global
