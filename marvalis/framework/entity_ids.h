// CEntityIds: the id members of an entity data object: its id (a VARIANT, VT_I4 for numeric ids
// and VT_BSTR for the text ids of the types whose descriptor says so) and its extensible id (owned),
// whose text is the entity's object key in the project's caches and subscriptions. The entity data
// object embeds one and uses it under its own lock; the members are not locked. The object key is
// made once each time the ids change (SetExtensibleID, SetId, ReplaceExtensibleId) and handed out
// as a counted copy: a change made through ExtensibleId() shows in it at the next SetId.
#pragma once

#include <memory>

#include "kx/comutil.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/strings/cbstr.h"

class CObjectTypeInfo;
class CRemApiLinkXPtr;

class CEntityIds {
 public:
  CEntityIds() = default;  // VT_EMPTY, no extensible id
  CEntityIds(const CEntityIds&) = delete;
  CEntityIds& operator=(const CEntityIds&) = delete;

  const VARIANT& Id() const { return id_; }
  CExtensibleID* ExtensibleId() const { return extensibleId_.get(); }
  // The create reply of the first post gives the new server id, or a new id object.
  void SetId(const VARIANT& id) {
    id_ = id;
    RenewKey();
  }
  void ReplaceExtensibleId(std::unique_ptr<CExtensibleID> id) {
    extensibleId_ = std::move(id);
    RenewKey();
  }

  // Gives the entity its ids from `id` (a number, a text id, or an extensible id text):
  // - an extensible id text becomes the extensible id and its number the id;
  // - otherwise the id is a copy of `id`;
  // - a type with text ids (descriptor's id kind VT_BSTR) gets the id as its text;
  // - a numeric type gets it as VT_I4 and, without an extensible id text, an extensible id of the
  //   link's session domain and project and the type's table: for the id -1 the placeholder
  //   "DOMAIN:$~PROJECT:$~TYPE:$~ID:-1" instead.
  // An id that cannot take the type's kind raises _com_error with the conversion's HRESULT; a
  // numeric type on a link without user session raises 1021 "Project is not connected.". Nothing
  // is changed when it raises.
  void SetExtensibleID(const CObjectTypeInfo& type, const CRemApiLinkXPtr& link, const VARIANT& id);

  // Like SetExtensibleID for an id text that the caller already has as its parts: the number and,
  // for a numeric type, the extensible id (taken over) whose text is `key`. Raises nothing.
  void SetParsedId(LONG number, std::unique_ptr<CExtensibleID> id, const CBstr& key);

  // The entity's object key: a non-empty hint; else the extensible id's text while the id is a
  // VT_I4 equal to the extensible id's number; else the id's text (empty when the id has none).
  CBstr GetObjectKey(const CBstr& hint) const { return hint.IsEmpty() ? key_ : hint; }

 private:
  // The object key of the current ids.
  void RenewKey();

  _variant_t id_;
  std::unique_ptr<CExtensibleID> extensibleId_;
  CBstr key_;
};
