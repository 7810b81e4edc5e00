// CEntityComPart: what the COM members an entity class shares (IBaseField and its numbered
// interfaces, the lock, mail, audit and subtype interfaces, _IBaseField and the internal ones)
// reach. The entity levels forward those members here through the generated forwarding templates;
// each runs through the method boundary (KxPartMethod: a log record named after its member; an
// exception of the data object becomes an HRESULT with error information) and calls one operation
// of the entity's data object with the entity itself as the item (its IDispatch) and the entity's
// server link.
//
// The part belongs to the entity's COM object and lives as long as it: the data-object reference
// and the link it uses are the COM object's own (its RefPtr and its CKxBase). Before the creating
// factory binds the data object (BindData) every member fails with E_UNEXPECTED and a clear text.
#pragma once

#include <concepts>

#include "connection/kx_base.h"
#include "framework/kx_base_field.h"
#include "framework_entities.h"
#include "framework_seams.h"
#include "runtime/com/method_boundary.h"
#include "runtime/com/ref_ptr.h"

class CEntityComPart {
 public:
  // item: the entity's IDispatch (not counted); data and owner: the COM object's data reference
  // and its CKxBase (the link); source: the entity's coclass, the source of its errors; progId and
  // iid: its ProgID (null when not registered) and default interface, for the method boundary.
  CEntityComPart(IDispatch* item, RefPtr<CKxBaseField>& data, CKxBase& owner, const CLSID& source,
                 const char16_t* progId, REFIID iid)
      : item_(item), data_(data), owner_(owner), source_(source), site_{item, progId, iid} {}
  CEntityComPart(const CEntityComPart&) = delete;
  CEntityComPart& operator=(const CEntityComPart&) = delete;

  // ---- _IBaseFieldInternal ----
  // link: VT_BYREF | VT_VOID pointing to a CRemApiLinkXPtr; data: VT_BYREF | VT_VOID pointing to
  // a RefPtr<CKxBaseField>. E_POINTER unless both are by-reference with a pointer; E_INVALIDARG
  // for any other by-reference type. The data object is told its controlling unknown.
  HRESULT BindData(VARIANT* link, VARIANT* data);
  // The same binding for a class that its factory binds directly (the extensible entities carry
  // no _IBaseFieldInternal): E_POINTER for a null data object.
  HRESULT Bind(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data);

  // ---- IObjectLockingSupport, IObjectLockingSupport2 ----
  HRESULT get_IsLocked(VARIANT_BOOL* locked);
  HRESULT LockObject(VARIANT_BOOL* locked);
  HRESULT UnLockObject();
  HRESULT GetLockParams(BSTR* user, BSTR* machine);

  // ---- IBaseField ----
  HRESULT get_Field(BSTR name, VARIANT* value);
  HRESULT put_Field(BSTR name, VARIANT value);
  HRESULT get_ID(VARIANT* id);
  HRESULT get_AutoPost(VARIANT_BOOL* autoPost);
  HRESULT put_AutoPost(VARIANT_BOOL autoPost);
  HRESULT Post();
  HRESULT Refresh();
  HRESULT Undo();
  HRESULT get_Modified(VARIANT_BOOL* modified);
  HRESULT get_Virtual(VARIANT_BOOL* isVirtual);

  // ---- IBaseField2, IBaseField3, IBaseField4 ----
  HRESULT get_AutoUnlock(VARIANT_BOOL* autoUnlock);
  HRESULT put_AutoUnlock(VARIANT_BOOL autoUnlock);
  HRESULT get_FieldMultiValue(BSTR name, IMultiValue** value);
  HRESULT put_FieldMultiValue(BSTR name, IMultiValue* value);
  HRESULT Post(VARIANT_BOOL undoOnFailure);
  HRESULT get_TypeName(BSTR* name);

  // ---- IBaseFieldEx, IBaseFieldExMail, IMailableEntity, IAuditable, ISubtypedEntity ----
  HRESULT get_HasAttachment(VARIANT_BOOL* has);
  HRESULT get_History(IDispatch** history);
  HRESULT get_Attachments(IDispatch** attachments);
  HRESULT Mail(BSTR sendTo, BSTR sendCc, LONG option, BSTR subject, BSTR comment);
  HRESULT MailEx(BSTR sendTo, BSTR sendCc, BSTR sendBcc, LONG option, BSTR subject, LONG priority, BSTR comment);
  HRESULT get_AuditRecordFactory(IDispatch** factory);
  HRESULT get_AuditPropertyFactory(IDispatch** factory);
  HRESULT get_EntitySubtype(IEntitySubtype** subtype);

  // ---- _IBaseField ----
  HRESULT _SetNeighborhood_(VARIANT* ids, LONG count, LONG index);
  HRESULT _BeforePost_(BSTR* record);
  HRESULT _DoPost_(BSTR record, BSTR* reply, LONG flags);
  HRESULT _AfterPost_(BSTR reply);
  HRESULT _SetRequired_(BSTR name, SHORT flag);
  HRESULT _GetRequired_(BSTR name, SHORT* flag);
  HRESULT _RestoreRequired_(BSTR name);
  HRESULT _SetRoot_(BSTR name, IDispatch* node);
  HRESULT _GetRoot_(BSTR name, IDispatch** node);
  HRESULT _RestoreRoot_(BSTR name);
  HRESULT _put_Field(BSTR name, VARIANT value, VARIANT_BOOL force);
  HRESULT _VerifyPutField(BSTR name, VARIANT value, VARIANT_BOOL* ok);
  HRESULT _IsFieldModified(BSTR name, VARIANT* oldValue, VARIANT_BOOL* modified);
  HRESULT _UndoField(BSTR name);
  HRESULT _VerifyPutFieldWithErrorOnFail(BSTR name, VARIANT value, VARIANT_BOOL* ok);
  HRESULT _GetEntityOwner(BSTR ownerField, BSTR* owner);
  HRESULT _VerifyRemoveItem(BSTR table, VARIANT id);

  // ---- ILinkable of the entity kinds without links of their own ----
  // LinkFactory and HasOthersLinkage are the data object's (5210 "not supported" and false for a
  // kind without other links); BugLinkFactory and HasLinkage answer E_NOTIMPL "<member> is not
  // available for this kind of entity." (the defect class answers all four itself).
  HRESULT get_BugLinkFactory(IDispatch** factory);
  HRESULT get_LinkFactory(IDispatch** factory);
  HRESULT get_HasLinkage(VARIANT_BOOL* has);
  HRESULT get_HasOthersLinkage(VARIANT_BOOL* has);
  // ---- _IEntitySupportBatchLock ----
  // The data object's share of its factory's batch lock: its lock record (S_FALSE and a null
  // record when it needs no server lock) and its part of the server's answer (changed: the
  // entity's fields were reloaded). No log record: the factory's LockList writes it.
  HRESULT GetLockRecord(BSTR* record);
  HRESULT ApplyLockReply(BSTR reply, VARIANT_BOOL* changed);
  // ---- _IBaseFieldInternal2 ----
  HRESULT get_KeyString(BSTR* key);
  HRESULT get_ObjectType(LONG* type);

  // ---- IOwnedInternal, ISysTreeNode, ISysTreeNode2, IStringRepresentation (entity_com_part_tree.cpp) ----
  // Owner is the owned kind's parent object (S_FALSE with null when there is none), Father the
  // same asked for ISysTreeNode; Name (get and put), ToString, Path, NewList, Child and Count are
  // the child and tree kinds' (the name is the kind's name field). A data object not of that kind
  // answers E_NOTIMPL "<member> is not available for this kind of entity.". DepthType is 2 for a
  // folder (the tree kind) and E_NOTIMPL for a leaf, E_POINTER without writing for a null out;
  // Attribute, AddNode, FindChildNode, RemoveNode and FindChildren are not supported by entities
  // (E_NOTIMPL).
  HRESULT get_Owner(IDispatch** owner);
  HRESULT get_Name(BSTR* name);
  HRESULT put_Name(BSTR name);
  HRESULT AddNode(BSTR name, ISysTreeNode** node);
  HRESULT NewList(IList** children);
  // The id as a number; E_FAIL when it is not a 4-byte integer.
  HRESULT get_NodeID(LONG* id);
  HRESULT get_Attribute(LONG* attribute);
  HRESULT FindChildNode(BSTR name, ISysTreeNode** node);
  HRESULT RemoveNode(VARIANT node);
  HRESULT get_Father(ISysTreeNode** father);
  HRESULT get_Child(LONG index, ISysTreeNode** child);
  HRESULT get_Count(LONG* count);
  HRESULT get_DepthType(SHORT* depth);
  HRESULT FindChildren(BSTR pattern, VARIANT_BOOL matchCase, BSTR filter, IList** children);
  HRESULT get_Path(BSTR* path);
  HRESULT ToString(BSTR* text);

  // ---- IAlertable, IAlertable2, IAlertable2Dispatch, IFollowUpManager (entity_com_part_alerts.cpp) ----
  // An entity kind whose alert part is not built answers each with E_NOTIMPL "<member> is not
  // available yet."; an alertable entity class answers them itself through the alert part of its
  // data object (defects/alerts/alertable_entity.h), which wins over these.
  HRESULT DeleteAlert(VARIANT ids);
  HRESULT CleanAllAlerts();
  HRESULT GetAlert(LONG id, IDispatch** alert);
  HRESULT GetAlertList(VARIANT_BOOL needRefresh, IList** list);
  HRESULT HasAlerts(VARIANT_BOOL* has);
  HRESULT HasNewAlerts(VARIANT_BOOL* has);
  HRESULT AddAlert(BSTR changedEntityType, LONG changedEntityId, BSTR subject, BSTR description, IDispatch** alert);
  HRESULT GetFollowUp(DATE* date, BSTR* description);
  HRESULT SetFollowUp(DATE date, BSTR description);
  HRESULT CancelFollowUp();
  HRESULT HasFollowUp(VARIANT_BOOL* has);
  HRESULT IsFollowUpOverdue(VARIANT_BOOL* overdue);

  // The data object, or null before BindData.
  CKxBaseField* Data() const { return data_.Get(); }
  const CRemApiLinkXPtr& Link() const { return owner_.Link(); }
  IDispatch* Item() const { return item_; }
  // E_UNEXPECTED with "The entity is not bound to its data." for a member called before BindData.
  HRESULT NotBound() const;
  // E_NOTIMPL with "<member> is not available yet." for a member whose kind is not built.
  HRESULT NotAvailable(const WCHAR* member) const;

 private:
  // Runs call(data object) through the boundary when the part is bound.
  template <class F>
  HRESULT Call(const char* log, F&& call);
  // As Call, for a data object of the kind Kind (the owned or child kind).
  template <class Kind, class F>
  HRESULT CallKind(const char* log, const WCHAR* member, F&& call);

  IDispatch* item_;
  RefPtr<CKxBaseField>& data_;
  CKxBase& owner_;
  const CLSID& source_;
  // Where its members run through the method boundary (KxPartMethod: the log record named by the
  // member; an exception becomes an HRESULT with error information).
  KxMethodSite site_;
};

// An extensible entity class: its factory binds it directly (it carries no _IBaseFieldInternal),
// which loads and starts its extension objects.
template <class T>
concept KxExtensibleEntity = requires(T& entity, const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data) {
  { entity.BindEntityData(link, data) } -> std::same_as<HRESULT>;
};
// An entity class with extensions of a constant entity type code (kExtensionsTypeCode): bound as
// every entity, then its extension objects are loaded and started.
template <class T>
concept KxEntityWithExtensions = requires(T& entity, const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data) {
  { T::kExtensionsTypeCode } -> std::convertible_to<LONG>;
  entity.LoadExtensions(T::kExtensionsTypeCode, link);
  { entity.InitializeExtensions(link, data) } -> std::same_as<HRESULT>;
};
// An entity class with an attach step of its own (the component entity): it binds itself to the
// link and the data object and loads and starts its extensions.
template <class T>
concept KxEntityAttachedByItself = requires(T& entity, const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data) {
  { entity.AttachToFactory(link, data) } -> std::same_as<HRESULT>;
};

namespace Global {
// Binds a new entity COM object to its data object and server link through its
// _IBaseFieldInternal, as a factory does after creating it.
HRESULT BindEntityData(IUnknown* entity, const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& data);
}  // namespace Global
