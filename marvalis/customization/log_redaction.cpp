/*
 * Copies a record text item by item into a new one, masking the values of secret names on the way.
 */
#include "customization/log_redaction.h"

#include "kx/log_secret_names.h"
#include "runtime/records/cfrec.h"

namespace Global {

namespace {

constexpr const WCHAR* kMasked = u"***";

}  // namespace

bool IsSecretItemName(const WCHAR* name) { return name && KxIsLogSecretName(name); }

CBstr RedactSecretItems(const WCHAR* text) {
  if (!text || !*text) return CBstr();
  CFRec in(text);
  CFRec out;
  int state = 0;
  while ((state = in.ReadRecord()) == 1) {
    for (int i = 0; i < in.GetNumberOfAttributes(); ++i) {
      const WCHAR* name = in.GetAttributeName(i);
      const WCHAR* value = in.GetValuePos(i);
      out.AddItem(name, IsSecretItemName(name) ? kMasked : (value ? value : u""));
    }
    out.WriteRecord();
  }
  // A negative state means reading broke off, so the records already copied to out are thrown away
  // too.
  if (state < 0) return CBstr(kMasked);
  return CBstr(out.Buffer());
}

}  // namespace Global
