// CKxBaseField: the data object behind every entity of the object model. It holds the entity's
// field values (texts, loaded a fetch level at a time through the project's data cache), its id,
// its type descriptor, its flags and its server-lock state; its virtual operations are the
// contract every entity kind and entity class overrides or calls. The entity's COM object does no
// work of its own: each of its methods calls one operation here, passing its own IDispatch (the
// item, the argument of the connection's item events; may be null) and its server link.
//
// Life: the entity's COM object owns the data object (SetControllingUnknown names it, not
// counted). The COM object's last release calls BeginLastRelease first, which unsubscribes the
// entity from its project while every part of it still exists; after that the entity is not
// called again, then the COM object deletes it.
//
// Threads: every operation that reads or writes the field map, the flags or the id takes the
// entity's lock (recursive, Lock/Unlock). The project data's lock is taken inside the entity lock,
// never the reverse. The "has unsaved changes" and "held elsewhere" answers the project caches
// ask need no lock (atomic state). Events: the setter fires OnSettingItemValue without the lock;
// the getter holds the lock for its whole run including its events and any fetch.
//
// Errors: every operation answers an HRESULT with error information made by the error builders,
// which name the entity type's coclass as the source; exceptions of the string, container and
// transport code are caught at the operation's boundary (a _com_error keeps its HRESULT, anything
// else is error 5000). Null out pointers give E_POINTER before anything else.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "connection/project_caches_entity.h"
#include "connection/project_data_ref.h"
#include "connection/project_subscriptions.h"
#include "customization/permission_entity.h"
#include "framework/entity_ids.h"
#include "framework/extensible_entity_hook.h"
#include "framework/field_map.h"
#include "framework/field_set.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/containers/lockable.h"
#include "runtime/small_records/object_type_info.h"

class CVersionedID;
class CFRec;
class CSystemFields;
struct IDispatch;
struct IUnknown;
struct IList;
struct IMultiValue;
struct IEntitySubtype;

// A level's field set and whether the level was loaded.
struct LevelEntry {
  RefPtr<CFieldSet> set;
  bool loaded = false;
  LONG changeCount = 0;  // the set's change count when its names were last taken
};

// Field names ordered by plain wide-character comparison; a lookup of a missing name inserts it
// with 0.
template <class V>
using CFieldNameMap = std::map<std::u16string, V>;

class CKxBaseField : public CLockable, public ICachedEntity, public IPermissionEntity, public IExtensibleEntityBase {
 public:
  // The number of fetch levels.
  static constexpr int kLevelCount = 4;
  // The level of the virtual and version-control fields, never fetched nor posted.
  static constexpr LONG kLocalLevel = 3;

  // type: the entity type's descriptor (not owned; it outlives the entity).
  explicit CKxBaseField(const CObjectTypeInfo* type);
  ~CKxBaseField() override;
  CKxBaseField(const CKxBaseField&) = delete;
  CKxBaseField& operator=(const CKxBaseField&) = delete;

  // ---- life ----
  // The COM object that owns the data object (not counted); the object caches count it.
  void SetControllingUnknown(IUnknown* owner) { owner_ = owner; }
  IUnknown* GetControllingUnknown() const { return owner_; }
  // Replaces the type's descriptor of a data object made for another kind (an extensible data
  // object takes its factory's); only before the object is initialised or shared.
  void SetFieldType(const CObjectTypeInfo* type) { type_ = type; }
  // The start of the owner's last release: unsubscribes the entity's key from its project, before
  // any part of the entity is destroyed. Harmless when repeated.
  void BeginLastRelease();
  bool LastReleaseBegun() const { return lastReleaseBegun_.load(std::memory_order_acquire); }

  // ---- ICachedEntity (no lock) ----
  bool IsHeldElsewhere() const override;
  bool HasUnsavedChanges() const override { return fields_.ModifiedCount() > 0; }

  // ---- IPermissionEntity: the questions of the field permission check ----
  HRESULT GetVirtual(VARIANT_BOOL* isVirtual) override { return get_Virtual(isVirtual); }
  bool HasOwnFieldRule(const WCHAR* column, const CRemApiLinkXPtr& link) override {
    return HasEntityModifyCheck(link, column);
  }
  HRESULT VerifyOwnFieldRule(const WCHAR* column, const WCHAR* current, const WCHAR* newValue, IUnknown* context,
                             const CRemApiLinkXPtr& link) override {
    return VerifyEntityModify(column, current, newValue, context, link);
  }
  HRESULT GetFieldText(const WCHAR* column, CBstr& text) override;

  // ---- error builders: the entity type's coclass is the source ----
  HRESULT MakeKxErrorCode(LONG code) override;
  HRESULT MakeKxErrorFromComError(const _com_error& error) override;
  HRESULT MakeKxErrorId(LONG code, UINT stringId) override;
  HRESULT MakeKxErrorText(LONG code, const CBstr& text) override;
  // Global::MakeWinError with the coclass as source.
  virtual HRESULT MakeWinError(LONG code, const CBstr& text);

  // ---- notification (the entity's handler of its subscriptions' events) ----
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;

  // ---- initialisation ----
  // Binds the entity to the link's project: 1021 without a connected project (nothing touched);
  // 5010/219 when the project is not in the project map; the project's customization made and
  // loaded when missing; 5010/146 without ICustomization7. A virtual entity gets the next
  // temporary id of its type. Sets the data-hiding flag when the customization lists the table.
  virtual HRESULT Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                             const VARIANT& id);
  // Runs first in every initialisation (Initialize and InitializeKeyed), before the entity is
  // bound: where a data class starts what must see each one (the extensible data objects load and
  // notify their extensions). Nothing by default.
  virtual void OnInitializing(const CRemApiLinkXPtr& /*link*/, bool /*isVirtual*/, bool /*isNew*/,
                              bool /*virtualFather*/, const VARIANT& /*id*/) {}
  // Initialize of a stored entity for an extensible id text the factory has already read into its
  // number and id object (taken over); `key` is that text. A type with text ids reads the text.
  // Either road calls OnInitializing first, with the key text as the id here.
  HRESULT InitializeKeyed(const CRemApiLinkXPtr& link, bool isNew, bool virtualFather, LONG number,
                          std::unique_ptr<CExtensibleID> id, const CBstr& key);
  // A virtual entity whose type has a subtype field gets the default subtype as its saved value.
  virtual HRESULT InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link);

  // ---- levels and loading ----
  // Keeps the ids of the list page around `position` (the type's fetch range per page); only for
  // a stored entity and a non-empty vector.
  virtual HRESULT SetNeighborhood(const VARIANT* ids, LONG count, LONG position);
  virtual HRESULT SetLevelFieldSet(const RefPtr<CFieldSet>& set, LONG level);
  // The level's names joined with ","; level 3 reads level 0's set; names of level 3's set are
  // left out.
  virtual HRESULT GetLevelFieldNames(LONG level, CBstr& names);

  virtual HRESULT get_ID(VARIANT* id);

  // ---- typed accessors ----
  // The plain wide-string name form: converts the name and calls the CBstr form.
  virtual HRESULT GetFieldString(const WCHAR* name, BSTR* value, IDispatch* item, const CRemApiLinkXPtr& link,
                                 bool typed = true);
  // The value as text; an empty text answers S_FALSE with a null BSTR.
  virtual HRESULT GetFieldString(const CBstr& name, BSTR* value, IDispatch* item, const CRemApiLinkXPtr& link,
                                 bool typed = true);
  virtual HRESULT PutFieldStringInternal(const CBstr& name, const CBstr& value, IDispatch* item,
                                         const CRemApiLinkXPtr& link, bool force);
  virtual HRESULT PutFieldString(const CBstr& name, const CBstr& value, IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT GetFieldDouble(const CBstr& name, double* value, IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT PutFieldDouble(const CBstr& name, double value, IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT GetFieldLong(const CBstr& name, LONG* value, IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT PutFieldLong(const CBstr& name, LONG value, IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT GetFieldDate(const CBstr& name, DATE* value, IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT PutFieldDate(const CBstr& name, DATE value, IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT GetFieldBool(const CBstr& name, VARIANT_BOOL* value, IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT PutFieldBool(const CBstr& name, VARIANT_BOOL value, IDispatch* item, const CRemApiLinkXPtr& link);
  // GetFieldString; a name the entity does not know is asked of its owner (event 17).
  virtual HRESULT GetFieldStringOrNotify(const CBstr& name, BSTR* value, IDispatch* item,
                                         const CRemApiLinkXPtr& link);
  virtual HRESULT GetFieldInt64(const CBstr& name, LONGLONG* value, IDispatch* item, const CRemApiLinkXPtr& link);

  // ---- getter and setter ----
  // A null name answers the table name; typed converts by the field's definition.
  virtual HRESULT get_Field(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link,
                            bool typed = true);
  // The field hooks of the extension objects aggregated into the entity's COM object (an
  // extensible entity's), then PutFieldValue with the caller's value or the one a hook offered;
  // a hook that takes the put over ends it with its answer. Without extensions, PutFieldValue.
  virtual HRESULT put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link);
  // The core setter.
  virtual HRESULT PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                                const CRemApiLinkXPtr& link);

  // ---- server lock (Part of the post) ----
  virtual HRESULT _LockObject(const CRemApiLinkXPtr& link, bool* changed);
  virtual HRESULT BuildLockRequest(CBstr& request, const CRemApiLinkXPtr& link);
  virtual HRESULT ApplyLockReply(const CBstr& reply, bool* changed);
  virtual HRESULT _UnLockObject(const CRemApiLinkXPtr& link);
  virtual HRESULT _get_IsLocked(const CRemApiLinkXPtr& link, VARIANT_BOOL* locked);
  virtual HRESULT _GetLockParams(const CRemApiLinkXPtr& link, BSTR* user, BSTR* machine);

  // ---- flags ----
  virtual HRESULT get_AutoPost(VARIANT_BOOL* autoPost);
  // True only for VARIANT_TRUE exactly.
  virtual HRESULT put_AutoPost(VARIANT_BOOL autoPost);
  virtual HRESULT get_TypeName(BSTR* name);
  virtual HRESULT get_Virtual(VARIANT_BOOL* isVirtual);
  virtual HRESULT get_Modified(VARIANT_BOOL* modified);
  virtual bool IsModified();
  // E_POINTER for a null vector, E_INVALIDARG for a negative position, else SetNeighborhood.
  virtual HRESULT _SetNeighborhood_(const VARIANT* ids, LONG count, LONG position);

  // ---- post ----
  virtual HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link);
  // Sends the record with the entity class's own server function.
  virtual HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) = 0;
  virtual HRESULT _AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link);
  // Hook after a new entity got its id; the base answers 0.
  virtual HRESULT AfterCreate(const CBstr& replyRecord, const CRemApiLinkXPtr& link);

  // ---- required and root maps ----
  virtual HRESULT _SetRequired_(const CBstr& name, SHORT flag, const CRemApiLinkXPtr& link);
  virtual HRESULT _GetRequired_(const CBstr& name, SHORT* flag, const CRemApiLinkXPtr& link);
  virtual HRESULT _RestoreRequired_(const CBstr& name, const CRemApiLinkXPtr& link);
  virtual HRESULT _SetRoot_(const CBstr& name, IDispatch* node, const CRemApiLinkXPtr& link);
  virtual HRESULT _GetRoot_(const CBstr& name, IDispatch** node, const CRemApiLinkXPtr& link);
  virtual HRESULT _RestoreRoot_(const CBstr& name, const CRemApiLinkXPtr& link);

  // ---- user-interface setter, dry runs, modified state ----
  // put_Field with the field-check bypass raised and, when forced or for the suite's own clients,
  // the workflow bypass, both for this call on this thread only.
  virtual HRESULT _put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link,
                             bool force);
  virtual HRESULT _VerifyPutField(const WCHAR* name, const VARIANT& value, VARIANT_BOOL* ok, IDispatch* item,
                                  const CRemApiLinkXPtr& link);
  // oldValue may be null or VT_ERROR (omitted).
  virtual HRESULT _IsFieldModified(const WCHAR* name, VARIANT* oldValue, VARIANT_BOOL* modified,
                                   const CRemApiLinkXPtr& link);
  virtual HRESULT _UndoField(const WCHAR* name);
  virtual HRESULT _VerifyPutFieldWithErrorOnFail(const WCHAR* name, const VARIANT& value, VARIANT_BOOL* ok,
                                                 IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT _GetEntityOwner(const CBstr& ownerField, BSTR* owner, const CRemApiLinkXPtr& link);
  virtual HRESULT _VerifyRemoveItem(const CBstr& table, const VARIANT& id, const CRemApiLinkXPtr& link);

  // ---- post, refresh, undo ----
  virtual HRESULT PostEx(IDispatch* item, const CRemApiLinkXPtr& link, VARIANT_BOOL undoOnFailure, LONG flags);
  virtual HRESULT Post(IDispatch* item, const CRemApiLinkXPtr& link);
  // The entity kind's own modify rule of a column; the base has none.
  virtual bool HasEntityModifyCheck(const CRemApiLinkXPtr& link, const WCHAR* column);
  virtual bool HasEntityModifyCheckImpl();
  // The base answers 1 (permitted).
  virtual HRESULT VerifyEntityModify(const WCHAR* column, const WCHAR* current, const WCHAR* newValue,
                                     IUnknown* context, const CRemApiLinkXPtr& link);
  virtual HRESULT Refresh(const CRemApiLinkXPtr& link, bool dropCache);
  virtual HRESULT Undo();

  // ---- attachments, history, mail, audit ----
  virtual HRESULT get_HasAttachment(VARIANT_BOOL* has, IDispatch* item, const CRemApiLinkXPtr& link);
  virtual HRESULT GetHistory(IDispatch** history, const CBstr& table, const CRemApiLinkXPtr& link);
  virtual HRESULT get_History(IDispatch** history, const CRemApiLinkXPtr& link);
  virtual HRESULT get_Attachments(IDispatch** attachments, const CRemApiLinkXPtr& link, bool folder,
                                  const CBstr& folderText);
  virtual HRESULT Mail(const CBstr& sendTo, const CBstr& sendCc, LONG flags, const CBstr& subject,
                       const CBstr& comment, const CRemApiLinkXPtr& link);
  virtual HRESULT MailEx(const CBstr& sendTo, const CBstr& sendCc, const CBstr& sendBcc, LONG flags,
                         const CBstr& subject, LONG priority, const CBstr& comment, const CRemApiLinkXPtr& link);
  // The mail request record: type, recipients, the id's FILTER (for a VT_I4, VT_BSTR or VT_I8
  // id), the baseline or version number of an extensible id, subject, comment, the flag items and
  // ASYNC_MAIL_ENABLED from the connection. When the connection's flag cannot be read, that
  // failure is the answer and the record ends before ASYNC_MAIL_ENABLED.
  HRESULT BuildMailRecord(CFRec& record, const CBstr& sendTo, const CBstr& sendCc, const CBstr& subject,
                          const CBstr& comment, LONG flags, const CRemApiLinkXPtr& link);

  // ---- the entity's lock (recursive) ----
  virtual void Lock();
  virtual void Unlock();

  virtual HRESULT get_AutoUnlock(VARIANT_BOOL* autoUnlock);
  // True only for VARIANT_TRUE exactly.
  virtual HRESULT put_AutoUnlock(VARIANT_BOOL autoUnlock);

  // ---- multi-value fields ----
  virtual HRESULT get_FieldMultiValue(const CBstr& name, IMultiValue** value, IDispatch* item,
                                      const CRemApiLinkXPtr& link);
  virtual HRESULT put_FieldMultiValue(const CBstr& name, IMultiValue* value, IDispatch* item,
                                      const CRemApiLinkXPtr& link);
  virtual HRESULT get_AuditRecordFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  virtual HRESULT get_AuditPropertyFactory(IDispatch** factory, const CRemApiLinkXPtr& link);

  // ---- fetch ----
  // Sends the fetch request with the entity class's own server function; the base answers 0 with
  // an empty reply.
  virtual HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link);
  // The entity's record: from the data cache, else fetched with the page's ids (which fills the
  // cache for the whole page); 1420/251 when the reply had no record for the entity.
  virtual HRESULT FetchFields(const CBstr& names, CBstr& record, const CRemApiLinkXPtr& link);
  // Puts one reply record's FIELDS into the data cache under the record's table and key.
  virtual HRESULT ApplyRefreshReply(const CBstr& record, const CBstr& table);
  virtual HRESULT ApplyFetchReply(const CBstr& reply);
  virtual HRESULT LoadFieldLevel(LONG level, const CRemApiLinkXPtr& link);
  // Leaves in names (comma-separated) those that are not attributes of the reply record.
  virtual HRESULT RemoveReceivedFieldNames(const CBstr& reply, CBstr& names);

  // ---- single-field state ----
  virtual HRESULT ClearFieldModified(const CBstr& name);
  virtual HRESULT PutLoadedFieldValue(const CBstr& name, const VARIANT& value, const CRemApiLinkXPtr& link);
  // The values reloaded from the project's data cache when it holds the entity, then the named
  // field not loaded (empty, neither loaded nor modified), so that its next read fetches it.
  HRESULT ReloadFromDataCache(const CBstr& name);
  virtual HRESULT SetDefaultFieldValue(const CBstr& name, const CBstr& value, const CRemApiLinkXPtr& link);
  virtual HRESULT InvalidateFieldValue(const CBstr& name);
  virtual bool IsFieldModifiedLocked(const CBstr& name);
  virtual bool IsFieldLoaded(const CBstr& name);
  virtual HRESULT SubscribeTo(LONG subscriberCode, const CBstr& subscriberId, LONG targetCode, const CBstr& targetId);
  // The text of a value for the field. Values without a text form (arrays, objects, records, and
  // anything the string conversion refuses) give E_INVALIDARG; VT_EMPTY, VT_NULL and a null
  // VT_DISPATCH give the empty text.
  virtual HRESULT VariantToFieldText(CBstr& text, const CBstr& name, const VARIANT& value,
                                     const CRemApiLinkXPtr& link);
  virtual HRESULT GetFieldValue(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link,
                                bool typed);
  // The subtype rule: a field not relevant to the entity's subtype, or a field changed without a
  // subtype where the field is not cross-subtype, is refused.
  virtual HRESULT VerifyPutField(const CRemApiLinkXPtr& link, const CBstr& name, IDispatch* item);
  virtual HRESULT SendLockRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link);
  // The entity's key in the project's caches and subscriptions.
  virtual CBstr GetObjectKey(const CBstr& hint = CBstr());
  virtual LONG NotifyTarget(LONG event, CBstr& text, CRemApiLinkXPtr* context);
  virtual LONG NotifyDependentsOfKind(LONG event, CBstr& text, LONG kind, CRemApiLinkXPtr* context);
  virtual LONG NotifyDependents(LONG event, CBstr& text, CRemApiLinkXPtr* context);
  virtual HRESULT BuildBatchPostRecord(CBstr& record, const CRemApiLinkXPtr& link);
  virtual HRESULT Reserved114() { return 0; }
  virtual HRESULT Reserved115() { return 0; }
  // SF_REFERENCE_TABLE of every level-0 field that has one, appended to the list.
  virtual HRESULT GetReferencedTables(IList* tables, const CRemApiLinkXPtr& link);
  virtual HRESULT get_EntitySubtype(IEntitySubtype** subtype, const CRemApiLinkXPtr& link, IDispatch* item);
  virtual HRESULT AfterUndo() { return 0; }
  virtual HRESULT AfterUndoField(const CBstr& /*name*/) { return 0; }
  // 5210/449 for every entity type without a link factory of its own.
  virtual HRESULT get_LinkFactory(IDispatch** factory);
  virtual HRESULT get_HasOthersLinkage(VARIANT_BOOL* has);
  virtual HRESULT EnsureFieldDefinitions(const CRemApiLinkXPtr& link);
  // The forbidden characters and the length of name texts; other fields are not checked.
  virtual HRESULT ValidateFieldValue(const CBstr& name, const CBstr& text);
  // 1072/649 for a subtype change of a stored entity whose type does not allow it.
  virtual HRESULT VerifySubtypeChange(const CBstr& name, const CBstr& text);
  virtual HRESULT AutoLockBeforeChange(const CRemApiLinkXPtr& link, const CBstr& name);

  // ---- what the entity's other parts and derived classes reach (callers hold the lock) ----
  const CObjectTypeInfo& Type() const { return *type_; }
  const CBstr& TableName() const { return type_->tableName_; }
  CFieldMap& Fields() { return fields_; }
  const CFieldMap& Fields() const { return fields_; }
  LevelEntry& Level(int level) { return levels_[level]; }
  CEntityIds& Ids() { return ids_; }
  const ProjectDataRef& ProjectData() const { return projectData_; }
  bool IsVirtual() const { return virtual_.load(std::memory_order_acquire); }
  void SetVirtual(bool isVirtual) { virtual_.store(isVirtual, std::memory_order_release); }
  bool HasVirtualFather() const { return virtualFather_; }
  void SetVirtualFather(bool virtualFather) { virtualFather_ = virtualFather; }
  bool IsNewFlag() const { return new_; }
  void SetNewFlag(bool isNew) { new_ = isNew; }
  bool AutoPostFlag() const { return autoPost_; }
  bool AutoUnlockFlag() const { return autoUnlock_; }
  bool VerifyOnlyFlag() const { return verifyOnly_; }
  bool DataHidingFlag() const { return dataHiding_; }
  const std::vector<_variant_t>& Neighborhood() const;
  const CVersionedID* InitialVersionId() const { return initialVersionId_.get(); }
  // The entity's key in the project's subscriptions: its type code and object key.
  CEntityKey EntityKey();
  // The version-stamp field's current text (empty for a type without one or while not loaded).
  CBstr VersionStamp() const;

  // Scope guard of the entity's lock.
  class LockGuard {
   public:
    explicit LockGuard(CKxBaseField& entity) : entity_(entity) { entity_.Lock(); }
    ~LockGuard() { entity_.Unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

   private:
    CKxBaseField& entity_;
  };

 protected:
  // The project's system fields (counted); raises _com_error (with its error information) without
  // a connected project or when they cannot be had.
  void GetSystemFields(const CRemApiLinkXPtr& link, CComPtr<CSystemFields>& fields);
  // Whether data hiding keeps the field from the session's user: only with the entity's flag, the
  // login parameter DATA_HIDING_MODE "ON" and a known field that supports data hiding, whose
  // visibility mask is not "0" and shares no group with the user's mask.
  bool IsFieldHidden(const CBstr& name, const CRemApiLinkXPtr& link);
  // Fills the root map from the system fields when it is empty.
  HRESULT EnsureRootMap(const CRemApiLinkXPtr& link);
  // Resets every modified field the entity's subtype does not use (a virtual entity's subtype
  // changed).
  HRESULT ResetSubtypeIrrelevantFields(const CRemApiLinkXPtr& link, IDispatch* item);
  // The field permission check of a stored entity's change; a refusal gives up the server lock
  // and is answered with the permission message.
  HRESULT VerifyFieldPermission(const CBstr& name, const CBstr& oldText, const CBstr& newText, IDispatch* item,
                                const CRemApiLinkXPtr& link);
  // Takes the entity's record from the data cache and loads it when there was one.
  void LoadFromDataCache();
  // E_NOTIMPL with "<operation> is not available yet." for an operation not built.
  HRESULT NotAvailable(const WCHAR* operation);
  // The reply of a stored entity's post: the version stamp, the cached record dropped, the
  // replied FIELDS loaded (the extensible data classes hand it to their extension).
  virtual HRESULT ApplyPostReply(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link);

 private:
  friend class CKxBaseFieldTestAccess;

  // Parts of the post: the required-field rule of a new entity (with the subtype test and the
  // test-order exception when subtypeRule), and the two kinds of reply.
  HRESULT CheckRequiredFields(const CBstr& newValues, IDispatch* item, const CRemApiLinkXPtr& link, bool subtypeRule);
  HRESULT ApplyCreateReply(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link);
  // Parts of the notification handler: the attachment field's server value replaced, and the
  // permission question of one field.
  HRESULT MarkAttachments(const WCHAR* value, const CRemApiLinkXPtr& link);
  HRESULT VerifyFieldChangeAllowed(const CBstr& column, const CRemApiLinkXPtr& link);
  // Mail and MailEx (sendBcc null for Mail): builds the record under the entity lock and sends
  // it with "MailEntity".
  HRESULT SendMailRecord(const char* logName, const CBstr& sendTo, const CBstr& sendCc, const CBstr* sendBcc,
                         LONG flags, const CBstr& subject, LONG priority, const CBstr& comment,
                         const CRemApiLinkXPtr& link);
  // The kept audit factory, or a new one of the kind (records: the audit record factory) kept
  // when no other thread kept one first.
  HRESULT KeptAuditFactory(std::atomic<IDispatch*>& kept, bool records, IDispatch** factory,
                           const CRemApiLinkXPtr& link);
  // The entity's key and project data, read together under the entity's lock.
  void KeyAndProject(CEntityKey& key, ProjectDataRef& project);
  // Initialize's body; setIds gives the entity its ids and may raise (nothing is changed then).
  HRESULT InitializeWith(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                         const std::function<void()>& setIds);
  // The typed accessors' common part: reads the field's typed value and hands it to take; a
  // _com_error raised by either becomes the answer.
  HRESULT ReadTypedField(const CBstr& name, IDispatch* item, const CRemApiLinkXPtr& link,
                         const std::function<void(const _variant_t&)>& take);

  ProjectDataRef projectData_;
  // Shared with the entities read from the same list page (neighbor_page.h); null for none.
  std::shared_ptr<const std::vector<_variant_t>> neighborhood_;
  const CObjectTypeInfo* type_;
  CEntityIds ids_;
  CFieldMap fields_;
  LevelEntry levels_[kLevelCount];
  bool autoPost_ = false;
  bool autoUnlock_ = true;
  std::atomic<bool> virtual_{false};
  bool virtualFather_ = false;
  bool new_ = false;
  bool verifyOnly_ = false;
  CFieldNameMap<LONG> reserved_;
  CFieldNameMap<SHORT> required_;
  bool definitionsStale_ = false;
  CFieldNameMap<LONG> roots_;
  CEntityDataLock lock_;
  // Set once, by the first audit factory getter that stores its factory; released at destruction.
  std::atomic<IDispatch*> auditPropertyFactory_{nullptr};
  std::atomic<IDispatch*> auditRecordFactory_{nullptr};
  std::unique_ptr<CVersionedID> initialVersionId_;
  bool dataHiding_ = false;

  IUnknown* owner_ = nullptr;
  std::atomic<bool> lastReleaseBegun_{false};
};
