// CTestParameterFactory and CParameterValueFactory.
#include "testplan/parameter_factories.h"

#include <string>
#include <vector>

#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "framework/extensible_entity_base.h"
#include "framework/factory_entity_items.h"
#include "framework/notify_events.h"
#include "framework/removal_items.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/names/name_constants.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime/values/variant_chain.h"
#include "runtime_errors.h"
#include "testplan/owner_notification.h"

namespace {

constexpr LONG kParameterFactoryOwnerTest = 10;
constexpr LONG kParameterFactoryTestInstance = 12;
constexpr UINT kInvalidParameterValueText = 235;  // "Invalid object has been passed."

// The owner key's number: a VT_I4 (or another number), else the id of its extensible-id text.
LONG ParameterOwnerKeyNumber(const VARIANT& key) {
  if (key.vt == VT_BSTR) return CExtensibleID::ParseNumericId(CBstr(key.bstrVal ? key.bstrVal : u""));
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &key, 0, VT_I4))) return -1;
  return number.lVal;
}

// The versioned or baselined form of the factory's owner key (null for a plain key).
std::unique_ptr<CExtensibleID> ParsedOwnerKey(const CEntityKey& key) { return CExtensibleID::Parse(key.id); }

// A one-dimensional VARIANT array of the values.
HRESULT ParameterItemArray(const std::vector<_variant_t>& values, VARIANT& data) {
  SAFEARRAY* parts = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
  if (!parts) return E_OUTOFMEMORY;
  for (LONG index = 0; index < static_cast<LONG>(values.size()); ++index) {
    // SafeArrayPutElement stores a copy, so the vector keeps and frees its own values.
    const HRESULT hr = SafeArrayPutElement(parts, &index, const_cast<_variant_t*>(&values[index]));
    if (FAILED(hr)) {
      SafeArrayDestroy(parts);
      return hr;
    }
  }
  data.vt = VT_ARRAY | VT_VARIANT;
  data.parray = parts;
  return S_OK;
}

}  // namespace

// ---- CTestParameterFactory ----

LONG CTestParameterFactory::OwnerTestId() {
  LockGuard guard(*this);
  return ownerTestId_;
}

HRESULT CTestParameterFactory::InitializeFactory(LONG ownerType, const VARIANT& ownerId, bool ownerVirtual,
                                                 const CRemApiLinkXPtr& link) {
  {
    LockGuard guard(*this);
    // The owner number is stored before the base class initializes, and the inner block gives up
    // this lock before that call.
    ownerTestId_ = ParameterOwnerKeyNumber(ownerId);
  }
  return CBaseFactory::InitializeFactory(ownerType, ownerId, ownerVirtual, link);
}

HRESULT CTestParameterFactory::get_Item(const VARIANT& id, IDispatch** item) {
  return KxFactoryItemDispatch(*this, id, item);
}

HRESULT CTestParameterFactory::CreateItemData(RefPtr<CKxBaseField>& entity) {
  return KxCreateFactoryEntity<CTestParameter, ExtensibleEntityBase<CKxBaseTestParameter>>(*this, entity);
}

// The item data VARIANT is ignored; a new parameter is set up from the factory's owner test id
// alone.
HRESULT CTestParameterFactory::InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  const _variant_t owner(OwnerTestId());
  return entity->InitNewItem(owner, link);
}

// Adds the version number field to what the base class selects. If the base fails or field set 0
// is null, its result is returned with nothing added.
HRESULT CTestParameterFactory::FillKxFields() {
  LockGuard guard(*this);
  const HRESULT hr = CBaseFactory::FillKxFields();
  if (FAILED(hr) || fieldSets_[0].IsNull()) return hr;
  fieldSets_[0]->Insert(CBstr(u"TP_VC_VERSION_NUMBER"));
  fieldSets_[0]->MarkFilled();
  return hr;
}

// Asks the server for the owner test's parameters. The owner key's form picks the request: a
// versioned key adds VERSION_NUMBER and a baselined key adds BASELINE_ID.
HRESULT CTestParameterFactory::FetchList(CFactoryFetchContext& context) {
  LockGuard guard(*this);
  const std::unique_ptr<CExtensibleID> owner = ParsedOwnerKey(OwnerKey());
  // dynamic_cast on a null pointer gives null, so a plain key leaves both pointers null and
  // neither item is added.
  const auto* versioned = dynamic_cast<const CVersionedID*>(owner.get());
  const auto* baselined = dynamic_cast<const CBaselinedID*>(owner.get());
  const LONG ownerId = ownerTestId_;
  return FetchFilteredList(context, [&](CFRec& request) {
    request.AddItem(u"TABLE_NAME", CKxBaseTestParameter::kTable);
    request.AddLong(u"OWNER_ID", ownerId);
    if (baselined) request.AddLong(u"BASELINE_ID", baselined->GetBaseline());
    if (versioned) request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
    CComBSTR answer;
    // Only a versioned owner uses the history call; plain and baselined owners share
    // GetSimpleKeyEntity.
    Global::ServerCalls(Link()).GenericFRecCall(CComBSTR(versioned ? u"GetHistStepParams" : u"GetSimpleKeyEntity"),
                                                CComBSTR(request.GetRecordString().GetString()), &answer);
    return KxBstrText(answer);
  });
}

// Deletes the given ids on the server, keeps the reply in record and the deleted ids in
// deletedIds, then tells the owner test. Exceptions thrown while deleting are turned into error
// codes, and in that case the owner is not told.
HRESULT CTestParameterFactory::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  LONG ownerId = -1;
  CBstr hasParameters;
  try {
    // The lock lasts only for the try block, so the notification below runs without it; ownerId
    // and hasParameters are declared outside to carry the values over.
    LockGuard guard(*this);
    ownerId = ownerTestId_;
    CFRec request;
    request.AddItem(u"TABLE_NAME", CKxBaseTestParameter::kTable);
    request.AddItem(u"IDS", ids.GetString());
    request.AddLong(u"OWNER_ID", ownerId);
    // The item's presence is the signal, its value is empty. The flag comes from whichever removal
    // method set it last.
    if (autoDeletion_) request.AddItem(u"AUTO_DELETION_FOR_TEST_PARAMS", u"");
    CComBSTR answer;
    Global::ServerCalls(Link()).GenericFRecCall(CComBSTR(u"DeleteSimpleKeyEntity"),
                                                CComBSTR(request.GetRecordString().GetString()), &answer);
    record = KxBstrText(answer);
    deletedIds = DeletedIdsOf(record);
    CFRec reply(record);
    // A reply without a record leaves the stored results as they were and sends the owner an empty
    // text.
    if (reply.ReadRecord() > 0) {
      if (reply.IsAttribute(u"AUTO_DELETION_RESULTS"))
        autoDeletionResults_ = CBstr(reply.GetValue(u"AUTO_DELETION_RESULTS"));
      const WCHAR* has = reply.GetValue(u"HAS_TEST_PARAMS");
      hasParameters = CBstr(has ? has : u"");
    }
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
  // The server has deleted already: the test's answer changes nothing.
  static_cast<void>(Global::NotifyTestPlanOwner(Link(), kParameterFactoryOwnerTest, ownerId,
                                                NotifyEvent::kParametersChanged, hasParameters));
  return S_OK;
}

HRESULT CTestParameterFactory::RemoveItem(const VARIANT& ids, bool checkPermissions) {
  {
    LockGuard guard(*this);
    // Clears the flag that RemoveFlowItemAndAutoDeleteFromTestLevel may have left set, so that an
    // ordinary removal does not ask for automatic deletion.
    autoDeletion_ = false;
  }
  return CBaseFactory::RemoveItem(ids, checkPermissions);
}

// Removes an item with automatic deletion switched on and returns the server's
// AUTO_DELETION_RESULTS text. The flag and the text travel through members shared with
// DeleteItems.
HRESULT CTestParameterFactory::RemoveFlowItemAndAutoDeleteFromTestLevel(VARIANT ItemKey, BSTR* pVal) {
  if (pVal) *pVal = nullptr;
  return KxPartMethod(KxImpl().Site(), "RemoveFlowItemAndAutoDeleteFromTestLevel", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    {
      LockGuard guard(*this);
      autoDeletion_ = true;
      // Emptied first, so the text returned below cannot come from an earlier removal.
      autoDeletionResults_ = CBstr();
    }
    // The base method is named explicitly: this class's own RemoveItem would set autoDeletion_
    // back to false before the deletion.
    const HRESULT hr = CBaseFactory::RemoveItem(ItemKey, true);
    if (FAILED(hr)) return hr;
    LockGuard guard(*this);
    *pVal = autoDeletionResults_.AllocSysString();
    return hr;
  });
}

// ---- CParameterValueFactory ----

CParameterValueFactory::CParameterValueFactory()
    : KxImplements_ParameterValueFactory<CParameterValueFactory>(CKxBaseParameterValue::kTypeCode,
                                                                 PV_DATA_TYPE ? PV_DATA_TYPE : u"") {}

// Returns a copy taken under the lock, so a caller can use all owner fields together without
// holding it.
ParameterValueOwner CParameterValueFactory::Owner() {
  LockGuard guard(*this);
  return owner_;
}

// Records the owner both as a number and as text before the base class initializes, all under one
// lock.
HRESULT CParameterValueFactory::InitForOwner(bool ownerVirtual, LONG key1, const VARIANT& ownerKey, LONG key3,
                                             LONG ownerType, const CRemApiLinkXPtr& link) {
  LockGuard guard(*this);
  owner_.key1 = key1;
  owner_.key3 = key3;
  owner_.ownerType = ownerType;
  owner_.ownerId = ParameterOwnerKeyNumber(ownerKey);
  try {
    // An empty or null key is stored as empty text. A key that cannot become text is treated the
    // same way, so the initialization still goes on.
    owner_.ownerKey = ownerKey.vt == VT_EMPTY || ownerKey.vt == VT_NULL ? CBstr() : CBstr(ownerKey);
  } catch (...) {
    owner_.ownerKey = CBstr();
  }
  return CBaseFactory::InitializeFactory(ownerType, ownerKey, ownerVirtual, link);
}

HRESULT CParameterValueFactory::get_Item(const VARIANT& id, IDispatch** item) {
  return KxFactoryItemDispatch(*this, id, item);
}

// Builds the cache key of a value. For a VT_I4 id the owner's key text is appended to the base
// key, so owner key "7" adds "|7"; ids of other types keep the base key.
HRESULT CParameterValueFactory::IdToKey(const VARIANT& id, CBstr& key) {
  const HRESULT hr = CBaseFactory::IdToKey(id, key);
  if (FAILED(hr) || Global::CopyVariantChain(id).vt != VT_I4) return hr;
  LockGuard guard(*this);
  key += u"|";
  key += owner_.ownerKey;
  return hr;
}

HRESULT CParameterValueFactory::CreateItemData(RefPtr<CKxBaseField>& entity) {
  return KxCreateFactoryEntity<CParameterValue, CKxBaseParameterValue>(*this, entity);
}

HRESULT CParameterValueFactory::InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  const ParameterValueOwner owner = Owner();
  VARIANT data;
  // The element order is the contract with the entity: owner id, owner type, key1, key3, owner key
  // text.
  HRESULT hr = ParameterItemArray({_variant_t(owner.ownerId), _variant_t(owner.ownerType), _variant_t(owner.key1),
                                   _variant_t(owner.key3), _variant_t(owner.ownerKey.GetString())},
                                  data);
  // data is not initialized by its declaration and is set only on success, so this return must
  // come before VariantClear.
  if (FAILED(hr)) return hr;
  hr = entity->InitNewItem(data, link);
  // A plain VARIANT does not free itself; the array is cleared here whether the entity accepted it
  // or not.
  VariantClear(&data);
  return hr;
}

// Fills field set 0 in three steps: the base class's fields, the fields selected by the table name
// TEST_PARAMS, then five value fields inserted by name. The set is marked filled only after the
// last of them.
HRESULT CParameterValueFactory::FillKxFields() {
  LockGuard guard(*this);
  HRESULT hr = CBaseFactory::FillKxFields();
  if (FAILED(hr)) return hr;
  try {
    CFRec selection;
    selection.AddItem(u"SF_TABLE_NAME", u"TEST_PARAMS");
    selection.WriteRecord();
    hr = FillKxFieldsAt(0, CBstr(selection.Buffer()));
  } catch (...) {
    return ErrorFromCurrentException();
  }
  if (FAILED(hr) || fieldSets_[0].IsNull()) return hr;
  for (const WCHAR* name : {u"SP_ID", u"SP_ENTITY", u"SP_PARAM_ACTUAL_VALUE", u"SP_TEST_PARAM_ID", u"SP_OWNER_ID"})
    fieldSets_[0]->Insert(CBstr(name));
  fieldSets_[0]->MarkFilled();
  return hr;
}

// Fetches the parameters with the owner's values and rewrites the reply before it goes back to
// FetchFilteredList. Versioned and baselined owner keys steer the request as they do for test
// parameters.
HRESULT CParameterValueFactory::FetchList(CFactoryFetchContext& context) {
  LockGuard guard(*this);
  const std::unique_ptr<CExtensibleID> parent = ParsedOwnerKey(OwnerKey());
  const auto* versioned = dynamic_cast<const CVersionedID*>(parent.get());
  const auto* baselined = dynamic_cast<const CBaselinedID*>(parent.get());
  const ParameterValueOwner owner = owner_;
  return FetchFilteredList(context, [&](CFRec& request) {
    if (baselined) request.AddLong(u"BASELINE_ID", baselined->GetBaseline());
    request.AddItem(u"TABLE_NAME", u"TEST_PARAMS");
    request.AddItem(u"SP_ENTITY", Global::GetObjectTypeManager().GetTableName(owner.ownerType));
    request.AddLong(u"SP_OWNER_ID", owner.ownerId);
    // The same owner number goes out under three names: SP_OWNER_ID, OWNER_ID and KEY2.
    request.AddLong(u"OWNER_ID", owner.ownerId);
    request.AddLong(u"KEY1", owner.key1);
    request.AddLong(u"KEY2", owner.ownerId);
    request.AddLong(u"KEY3", owner.key3);
    if (versioned) request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
    CComBSTR answer;
    Global::ServerCalls(Link()).GenericFRecCall(CComBSTR(versioned ? u"GetHistStepParams" : u"GetSimpleKeyEntity"),
                                                CComBSTR(request.GetRecordString().GetString()), &answer);
    // Each parameter without a value row of the owner shows the placeholders of one.
    CFRec records(KxBstrText(answer));
    CFRec rewritten;
    // Each record is copied attribute by attribute in its own order, with a null value written as
    // empty text; only FIELDS is changed.
    while (records.ReadRecord() > 0) {
      rewritten.ClearItemList();
      const WCHAR* id = records.GetValue(u"ID");
      for (int position = 0; position < records.GetNumberOfAttributes(); ++position) {
        const WCHAR* name = records.GetAttributeName(position);
        const WCHAR* value = records.GetValuePos(position);
        // The name is compared without case. A record without an ID keeps its FIELDS as they came,
        // because the placeholders need the parameter's number.
        if (id && lstrcmpiW(name, u"FIELDS") == 0) {
          rewritten.AddItem(name, CKxBaseParameterValue::WithValuePlaceholders(CBstr(value ? value : u""), _wtol(id),
                                                                              owner)
                                      .GetString());
        } else {
          rewritten.AddItem(name, value ? value : u"");
        }
      }
      // Closes one record; ClearItemList at the top of the loop keeps its items out of the next.
      rewritten.WriteRecord();
    }
    return CBstr(rewritten.Buffer());
  });
}

// Removes one value, given as an object or as an id, and ignores the permission argument. The
// steps are: find the entity, verify the removal, delete the row on the server, drop it from the
// cache, tell the owner.
HRESULT CParameterValueFactory::RemoveItem(const VARIANT& ids, bool) {
  return KxDataPartComCall(*this, [&]() -> HRESULT {
    const VARIANT& given = ids.vt == (VT_BYREF | VT_VARIANT) && ids.pvarVal ? *ids.pvarVal : ids;
    CComPtr<IBaseField> entity;
    if (given.vt == VT_DISPATCH || given.vt == VT_UNKNOWN) {
      // A null object, or one without IBaseField, leaves entity null and ends in the same error.
      if (given.punkVal) given.punkVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity));
      if (!entity) return MakeKxErrorId(KxAPI_PARAM_VALUE_E_DELETE, kInvalidParameterValueText);
    } else {
      CComPtr<IDispatch> object;
      HRESULT hr = get_Item(given, &object);
      if (FAILED(hr)) return hr;
      if (object) object->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity));
      if (!entity) return MakeKxErrorId(KxAPI_PARAM_VALUE_E_DELETE, kInvalidParameterValueText);
    }
    // The check comes before the delete request, so a refusal leaves the server's row and the
    // cache alone.
    HRESULT hr = CBaseFactory::VerifyRemoveItem(entity, CBstr(CKxBaseParameterValue::kTable), CBstr());
    if (FAILED(hr)) return hr;
    _variant_t rowIdValue;
    hr = entity->get_Field(CComBSTR(u"SP_ID"), &rowIdValue);
    if (FAILED(hr)) return hr;
    const LONG rowId = ParameterOwnerKeyNumber(rowIdValue);
    // A parameter that has no stored value row has nothing to delete; the call succeeds without a
    // delete request or a notification.
    if (rowId < 1) return S_OK;
    const ParameterValueOwner owner = Owner();
    CFRec request;
    request.AddItem(u"TABLE_NAME", CKxBaseParameterValue::kTable);
    CBstr idsText(static_cast<int>(rowId));
    // The id list ends with a comma even for one id: row 17 is sent as "17,".
    idsText += u",";
    request.AddItem(u"IDS", idsText.GetString());
    request.AddItem(u"SP_ENTITY", Global::GetObjectTypeManager().GetTableName(owner.ownerType).GetString());
    request.AddLong(u"SP_OWNER_ID", owner.ownerId);
    request.AddLong(u"KEY1", owner.key1);
    CComBSTR answer;
    Global::ServerCalls(Link()).GenericFRecCall(CComBSTR(u"DeleteSimpleKeyEntity"),
                                                CComBSTR(request.GetRecordString().GetString()), &answer);
    const CBstr deletedText = DeletedIdsOf(KxBstrText(answer));
    const std::u16string deleted(deletedText.GetString() ? deletedText.GetString() : u"");
    const std::u16string removed = CBstr(static_cast<int>(rowId)).GetString();
    size_t start = 0;
    // Splits the deleted ids at the commas. "17,21," gives "17", "21" and a last empty piece,
    // which cannot match a row id.
    while (start <= deleted.size()) {
      size_t end = deleted.find(u',', start);
      if (end == std::u16string::npos) end = deleted.size();
      // Whole pieces are compared, so row 17 does not match 117. The item leaves the cache only if
      // the server lists its row as deleted.
      if (deleted.substr(start, end - start) == removed) {
        _variant_t id;
        if (SUCCEEDED(GetItemId(entity, &id))) static_cast<void>(UncacheItem(id));
      }
      start = end + 1;
    }
    CBstr text;
    // The notification's result becomes the method's result, whereas
    // CTestParameterFactory::DeleteItems ignores it; an error here can therefore follow a
    // completed deletion.
    return Global::NotifyTestPlanOwner(Link(), owner.ownerType, owner.ownerId, NotifyEvent::kParametersChanged, text);
  });
}

// Passes the ids to the server and hands its reply text back unchanged; the caller then owns the
// string. Null ids are sent as empty text.
HRESULT CParameterValueFactory::TestInstancesParametersSummary(BSTR ids, BSTR* pVal) {
  if (pVal) *pVal = nullptr;
  return KxPartMethod(KxImpl().Site(), "TestInstancesParametersSummary", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    // Available only when the factory's owner is of the test instance type; other owners get
    // E_NOTIMPL before any request is made.
    if (Owner().ownerType != kParameterFactoryTestInstance) return E_NOTIMPL;
    try {
      CFRec request;
      request.AddItem(u"TABLE_NAME", u"TEST_PARAMS");
      request.AddItem(u"IDS", ids ? ids : u"");
      CComBSTR answer;
      Global::ServerCalls(Link()).GenericFRecCall(CComBSTR(u"GetTestInstancesParametersSummary"),
                                                  CComBSTR(request.GetRecordString().GetString()), &answer);
      *pVal = answer.Detach();
      return S_OK;
    } catch (const _com_error& error) {
      return MakeKxErrorFromComError(error);
    }
  });
}
