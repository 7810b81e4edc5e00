/*
 * Keeps three values in step: the id, the extensible id and the key text made from both. A raw id
 * is parsed and converted in local variables and stored only at the end, while an id already split
 * by the caller is stored as it comes. The key is rebuilt after a change, so readers never compute
 * it.
 */
#include "framework/entity_ids.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "metadata/project_system_fields.h"
#include "runtime/errors/make_error.h"
#include "runtime/small_records/object_type_info.h"

namespace {

CBstr TextOf(const VARIANT& id) {
  _variant_t text(id);
  text.ChangeType(VT_BSTR);
  return CBstr(static_cast<const VARIANT&>(text));
}

}  // namespace

void CEntityIds::SetExtensibleID(const CObjectTypeInfo& type, const CRemApiLinkXPtr& link, const VARIANT& id) {
  std::unique_ptr<CExtensibleID> parsed = CExtensibleID::Parse(TextOf(id));
  _variant_t newId;
  if (parsed)
    newId = _variant_t(static_cast<int>(parsed->GetID()), VT_I4);
  else
    newId = id;
  // For a text kind, an extensible id text with number 7 leaves the id as the text "7"; the key is
  // then "7" too, since RenewKey uses the extensible id's text only for a VT_I4 id.
  if (type.idKind_ == VT_BSTR) {
    newId.ChangeType(VT_BSTR);
  } else {
    newId.ChangeType(VT_I4);
    if (!parsed && newId.lVal == -1) {
      parsed = std::make_unique<CExtensibleID>(u"$", u"$", -1, u"$");
    } else if (!parsed) {
      CKxUserSession* session = link.UserSession();
      if (!session) Global::RaisePublishedError(Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL));
      parsed = std::make_unique<CExtensibleID>(session->DomainName(), session->ProjectName(), newId.lVal,
                                               type.tableName_);
    }
  }
  // Stored only after the conversions and the session check, which can raise; the key comes last
  // because it reads both members.
  id_ = std::move(newId);
  extensibleId_ = std::move(parsed);
  RenewKey();
}

void CEntityIds::SetParsedId(LONG number, std::unique_ptr<CExtensibleID> id, const CBstr& key) {
  id_ = _variant_t(static_cast<int>(number), VT_I4);
  extensibleId_ = std::move(id);
  key_ = key;
}

void CEntityIds::RenewKey() {
  // The numbers can differ after SetId: with id 12 and an extensible id still at -1, the key is
  // "12" and not the placeholder's text.
  if (extensibleId_ && id_.vt == VT_I4 && id_.lVal == extensibleId_->GetID())
    key_ = extensibleId_->ToString();
  else
    key_ = CBstr(static_cast<const VARIANT&>(id_));
}
