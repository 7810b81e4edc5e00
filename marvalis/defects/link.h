// CLink (coclass Link): a link between a defect and another entity, on the entity level of the
// entity-related items (its row in idl/marvalis/defects_rows.idl). Its data objects are made by the
// creator registered for the link type (31), bound to a new CLink (framework/bound_entity_data.h),
// which the link factories of an owner reach by type code (instances/bug_link_factory.h).
//
// CKxBaseLink, the data object (table LINK): it keeps the owner key the factory hands it (a
// defect's object key with "~~BUG2BUGLINK" or "~~BUG2OTHERLINK") and the target type; a new link
// starts with its owner as its entity end. It posts with "PostLink", fetches with "GetLinkValue"
// (with the owner and the target type), locks on the server by its field list, refuses the linked
// defect's BG_* fields, caches its rows under its owner-bound key ("<link key>|<owner key>", the
// link factories' key of the id) and, once created, tells the cached requirements their new link
// counts.
//
// Locks: the owner key and the target type are written under the entity lock (InitNewItem) and
// read under it. The COM members take the entity lock through the data object's operations.
#pragma once

#include "defects_rows_classes.h"
#include "framework/kx_base_field.h"
#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"

class CKxBaseLink : public CKxBaseField {
 public:
  explicit CKxBaseLink(const CObjectTypeInfo* type);

  // ---- the generic slots the link replaces ----
  // Before the generic initialisation: the link's COM object takes the factory's link.
  void OnInitializing(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                      const VARIANT& id) override;
  // Under the entity lock: the generic initialisation, then the pair {owner key text, target type}
  // the factory passes (an array of two VARIANTs; anything else leaves both as they were); a new
  // link then stores LN_ENTITY_TYPE = the owner's type and LN_ENTITY_ID = its id as changed values.
  HRESULT InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) override;
  // A name beginning with "BG_" (any case): 1304 "Can't modify read-only property."; else generic.
  HRESULT put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // E_POINTER; `changed` false. Under the entity lock: a new link S_FALSE; a stored one asks the
  // server ({TYPE, KEY the id, FIELDS the three field sets' names}) only while its cached lock is
  // stale, and reads the answer into the lock state; success sets `changed`.
  HRESULT _LockObject(const CRemApiLinkXPtr& link, bool* changed) override;
  // A new link: S_FALSE; a stored one: the generic unlock by table and extensible id.
  HRESULT _UnLockObject(const CRemApiLinkXPtr& link) override;
  // A new link: VARIANT_FALSE with S_FALSE; a stored one: the generic query by table and extensible id.
  HRESULT _get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked) override;
  // "PostLink" with the record unchanged.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // The new link's requirements: NotifyRequirementLinkCounts of the create reply.
  HRESULT AfterCreate(const CBstr& replyRecord, const CRemApiLinkXPtr& link) override;
  // The request with SOURCE_ID (the owner's id), SOURCE_TYPE (its type) and TARGET_TYPE, sent with
  // "GetLinkValue".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;
  // The record's FIELDS cached in the LINK table under "<key of the record's ID>|<owner key>".
  HRESULT ApplyRefreshReply(const CBstr& record, const CBstr& table) override;
  // A given hint; else the generic key, "|" and the owner key text.
  CBstr GetObjectKey(const CBstr& hint = CBstr()) override;

  // ---- the link's own operations ----
  // Each MORE_INFO record of the reply's first record with a REQID tells the cached requirement
  // (type 7, event 30) its LINK_COUNT; the first negative answer ends and is answered, else the
  // last answer (0 for none).
  LONG NotifyRequirementLinkCounts(const CBstr& reply, const CRemApiLinkXPtr& link);
  // The owner entity (its type and id from the owner key), through the factory of its type name.
  HRESULT GetSourceEntity(IDispatch** entity, const CRemApiLinkXPtr& link);
  // The other end seen from the owner: for a defect owner the entity end, unless that end is the
  // owner itself (BUG and the owner's id), then the defect end LN_BUG_ID; for any other owner the
  // defect end. A failing read of the entity end is the answer.
  HRESULT GetTargetEntity(IDispatch** entity, IDispatch* item, const CRemApiLinkXPtr& link);
  // The defect end of a new link: `target` must answer IBug (else 5100 "Invalid object has been
  // passed."); its ID goes into LN_BUG_ID through the checked setter. A stored link's ends are the
  // server's: 1304 "Can't modify read-only property." and nothing changes.
  HRESULT PutTargetEntity(IDispatch* target, IDispatch* item, const CRemApiLinkXPtr& link);
  // The entity named by LN_ENTITY_TYPE and LN_ENTITY_ID.
  HRESULT GetLinkedByEntity(IDispatch** entity, IDispatch* item, const CRemApiLinkXPtr& link);

  // The owner key's text and parts, and the target type (under the entity lock).
  CBstr OwnerKeyText();
  CBstr OwnerType();
  LONG OwnerId();
  CBstr TargetType();

 private:
  // LN_ENTITY_TYPE and LN_ENTITY_ID through the generic reads; the first failing read is the answer.
  HRESULT ReadEntityEnd(CBstr& entityType, CBstr& entityId, IDispatch* item, const CRemApiLinkXPtr& link);
  // The entity of a type name and id, through the factory of that type name; E_POINTER for a null out.
  HRESULT EntityOf(const CBstr& typeName, const CBstr& id, IDispatch** entity, const CRemApiLinkXPtr& link);

  _variant_t ownerKey_{static_cast<LONG>(-1)};
  CBstr targetType_{u"-1"};
};

class CLink : public KxImplements_Link<CLink> {
 public:
  // ---- ILink ----
  HRESULT get_SourceEntity(IDispatch** value) override;
  HRESULT get_TargetEntity(IDispatch** value) override;
  HRESULT put_TargetEntity(IDispatch* value) override;
  HRESULT get_LinkedByEntity(IDispatch** value) override;
  HRESULT get_CreatedBy(BSTR* value) override;
  HRESULT put_CreatedBy(BSTR value) override;
  HRESULT get_CreationDate(DATE* value) override;
  HRESULT put_CreationDate(DATE value) override;
  HRESULT get_LinkType(BSTR* value) override;
  HRESULT put_LinkType(BSTR value) override;
  HRESULT get_Comment(BSTR* value) override;
  HRESULT put_Comment(BSTR value) override;
  // ---- IObjectLockingSupport ----
  // The data object's lock: true only when a stored link took or holds the server lock (a new
  // link: S_FALSE and false).
  HRESULT LockObject(VARIANT_BOOL* locked) override;
};
