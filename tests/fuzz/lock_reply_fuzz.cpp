// Feeds arbitrary bytes to the reader of lock answers (CLockable::ParseLockState): the first byte
// picks the table and whether the entity's id is a number or an extensible id text, the rest, taken
// as UTF-8, is the server's answer. The reader either takes the answer's state (granted, or held by
// another with its own error) or refuses the answer with E_UNEXPECTED and leaves the state as it
// was; nothing may crash, hang or leak.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kx/codepage.h"
#include "kx/comutil.h"
#include "runtime/containers/lockable.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const WCHAR* const kTables[] = {u"BUG", u"CUSTOMIZATION", u"TEST"};
  const CBstr table(kTables[data[0] % 3]);
  const _variant_t id = (data[0] / 3) % 2 ? _variant_t(u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:12") : _variant_t(12L);
  const std::u16string utf16 = KxFromUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  const CBstr answer(utf16.c_str(), static_cast<int>(utf16.size()));

  CLockable lock;
  CBstr outData(u"kept");
  const HRESULT hr = lock.ParseLockState(answer, table, id, outData);
  if (hr == E_UNEXPECTED) {
    Require(!lock.IsLocked() && lock.LockUser().IsEmpty() && lock.LockReadTime() == 0);
    Require(outData == CBstr(u"kept"));
  } else if (hr == S_OK) {
    Require(lock.IsLocked() && !lock.IsHeldByAnother());
    if (table == CBstr(u"CUSTOMIZATION")) Require(outData == CBstr(u"kept"));
  } else {
    Require(lock.IsLocked() && lock.IsHeldByAnother());
  }
  return 0;
}
