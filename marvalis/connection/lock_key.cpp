/*
 * Turns an entity's id into the key text that names it in lock traffic, and wraps table and key in
 * a request record.
 */
#include "connection/lock_key.h"

#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"

namespace Global {

bool LockKeyText(const VARIANT& id, CBstr& key) {
  const CBstr text(id);
  if (text.IsEmpty()) {
    key.Empty();
    return false;
  }
  // "DOMAIN:d~PROJECT:p~TYPE:t~ID:12" and plain "12" both give the key "12".
  if (CExtensibleID::IsExtensibleIdText(text))
    key.SetNumber(CExtensibleID::ParseNumericId(text));
  else
    key = text;
  return true;
}

bool LockKeyRequest(const CBstr& table, const VARIANT& id, CBstr& request) {
  CBstr key;
  // On failure the caller's request keeps its old text.
  if (!LockKeyText(id, key)) return false;
  CFRec record;
  record.AddItem(u"TYPE", table.GetString());
  record.AddItem(u"KEY", key.GetString());
  request = record.GetRecordString();
  return true;
}

}  // namespace Global
