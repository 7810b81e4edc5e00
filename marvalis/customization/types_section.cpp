/*
 * Keeps the customization's requirement types, subtypes and default subtypes in an immutable
 * snapshot, fills it from the section text and builds the text of changes to commit. Lookups take
 * the current snapshot and work on it without a lock. Adding or removing a type copies the
 * snapshot, alters the copy and swaps it in under the section lock, checking again there because
 * the work before it ran unlocked. The copies share the type and subtype objects, so a field added
 * to a type shows in older snapshots too. Removed types move to a second map, from which the
 * commit text names them for deletion.
 */
#include "customization/types_section.h"

#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "kx/com/combstr.h"
#include "connection/server_link_calls.h"
#include "customization/section_text.h"
#include "customization/type_records.h"
#include "framework_seams.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

// Returned by a load whose text holds no record at all.
const LONG kUnexpected = 5000;          // KxOLE_UNEXPECTED
const LONG kRemovalRefused = 7200;      // KxOLE_E_REMOVE_TYPE_VALIDATION_FAILED
// This type id is refused locally, before the type is looked up or the server is asked.
const LONG kUndeletableType = 1;
const WCHAR* const kRequirements = u"REQ";

// A null BSTR counts as the empty text, so lookups and comparisons never meet a null name.
CBstr TypeText(const WCHAR* value) { return CBstr(value ? value : u""); }

// Also the answer for an unknown requirement type id, since FindType uses it; callers can't tell
// the two cases apart by the text.
HRESULT SubtypeMissing() {
  return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), u"The specified subtype does not exist.");
}

HRESULT RemovalRefused(const WCHAR* text) { return KxMethodError(Global::KxCodeToHResult(kRemovalRefused), text); }

// Builds the list aside and hands it out only when complete: if an Add fails, the smart pointer
// releases the partial list and the caller's pointer stays null. An empty map gives an empty list,
// not an error.
template <class Map, class Cast>
HRESULT ListOf(const Map& items, Cast cast, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IList> made;
  HRESULT hr = Global::CreatePlainList(&made);
  if (FAILED(hr)) return hr;
  for (const auto& entry : items) {
    // The variant only borrows the pointer that the map holds. It must not be cleared with
    // VariantClear, which would release a reference never taken here.
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = cast(entry.second.p);
    hr = made->Add(item);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

// The cast names the interface through which the object becomes an IDispatch, so the lists hand
// out the type or subtype interface rather than some other base.
IDispatch* AsDispatch(CCustomizationReqType* type) { return static_cast<ICustomizationReqType3*>(type); }
IDispatch* AsDispatch(CCustomizationSubtype* subtype) { return static_cast<ICustomizationSubtype*>(subtype); }

}  // namespace

CCustomizationTypes::CCustomizationTypes() : CSnapshotSection(u"Types") {}

// Subtypes need an explicit drop to let their entity-subtype views go; releasing the maps alone
// doesn't call it.
void CCustomizationTypes::FinalRelease() { DropSubtypes(*Current()); }

void CCustomizationTypes::DropSubtypes(const CTypesData& data) {
  for (const auto& entity : data.subtypes) {
    for (const auto& subtype : entity.second) subtype.second->DropEntitySubtype();
  }
}

// The old snapshot is held across the base call so that its subtypes can still be reached
// afterwards. They are dropped only when the binding succeeded; after a failure they remain
// usable.
HRESULT CCustomizationTypes::InitializeSection(const CRemApiLinkXPtr& link, const CBstr& projectKey) {
  std::shared_ptr<const CTypesData> old = Current();
  const HRESULT hr = CSnapshotSection::InitializeSection(link, projectKey);
  if (SUCCEEDED(hr)) DropSubtypes(*old);
  return hr;
}

// A string is parsed as given, an empty variant means fetching the section's text, and any other
// variant type is E_INVALIDARG. A fetch that gives S_FALSE or no text ends with S_OK and leaves
// the snapshot alone.
HRESULT CCustomizationTypes::LoadSection(VARIANT text) {
  if (text.vt == VT_BSTR) return CSnapshotSection::LoadSection(KxBstrText(text.bstrVal));
  if (text.vt != VT_EMPTY) return E_INVALIDARG;
  return SectionOperation([&]() -> HRESULT {
    CBstr fetched;
    if (FetchSectionText(u"", fetched) == S_FALSE || fetched.IsEmpty()) return S_OK;
    return ParseSectionText(fetched.GetString());
  });
}

HRESULT CCustomizationTypes::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT { return ParseInto(text); });
}

// Works in three steps: read the text, build all types and new subtypes in a local CTypesData,
// then merge and swap under the lock. Every early return comes before the swap, which is what
// keeps a failed load from touching the section.
HRESULT CCustomizationTypes::ParseInto(const WCHAR* text) {
  CSectionText read;
  HRESULT hr = Global::ReadSectionText(CBstr(text ? text : u""), read);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return Global::MakeKxError(kUnexpected, u"Unexpected empty parameter.", GUID_NULL, GUID_NULL);
  const CRemApiLinkXPtr link = LinkCopy();
  const CBstr projectKey = ProjectKeyCopy();
  // Used only to skip entities already loaded; the snapshot may move on before the lock is taken,
  // so the merge below reads snapshot_ again.
  const std::shared_ptr<const CTypesData> before = Current();
  // Starts from nothing rather than from a copy: requirement types are replaced as a whole, the
  // removed map becomes empty and nextId is back at -100.
  CTypesData next;
  for (int item = 1; read.hasColumns && item <= read.columns.Count(); ++item) {
    const CBstr entity = read.columns.NameAt(item);
    std::vector<CSectionRecord> records;
    hr = Global::ReadTypeRecords(read.columns.ValueAt(item), records);
    if (FAILED(hr)) return hr;
    // Requirement types are rebuilt on every load, unlike subtypes. If two rows carry the same id,
    // the later one wins.
    if (entity.CompareNoCase(kRequirements) == 0) {
      for (const CSectionRecord& row : records) {
        CComPtr<CCustomizationReqType> type;
        hr = CCustomizationReqType::Create(link, projectKey, type);
        if (SUCCEEDED(hr)) hr = type->LoadRow(row);
        if (FAILED(hr)) return hr;
        next.types[type->Id()] = type;
      }
      continue;
    }
    // The test against next also covers an entity named twice in one text: the first occurrence is
    // used and later ones are skipped.
    if (before->subtypes.count(entity) || next.subtypes.count(entity)) continue;  // kept from the last load
    CTypesData::SubtypeMap subtypes;
    // Starts at 1 because record 0 carries the default subtype, so three records give two
    // subtypes. With no records the loop doesn't run and the entity is entered with an empty
    // subtype map.
    for (size_t i = 1; i < records.size(); ++i) {
      CComPtr<CCustomizationSubtype> subtype;
      hr = CCustomizationSubtype::Create(link, projectKey, entity, subtype);
      if (SUCCEEDED(hr)) hr = subtype->LoadRow(records[i]);
      if (FAILED(hr)) return hr;
      subtypes[subtype->Id()] = subtype;
    }
    next.subtypes[entity] = std::move(subtypes);
    next.defaults[entity] = records.empty() ? CBstr(u"") : TypeText(records[0].ValueByName(u"DEFAULT_SUBTYPE"));
  }
  // Taken only now, after all objects were created and filled, so that no call to them runs under
  // the lock.
  SectionLock lock(sectionLock_);
  // Entities a load on another thread entered meanwhile stay as they are.
  for (const auto& entity : snapshot_->subtypes) {
    // The current snapshot's subtypes win over those just read, which keeps objects that callers
    // may already hold. This also carries over the entities skipped above, which next doesn't
    // contain.
    next.subtypes[entity.first] = entity.second;
    auto kept = snapshot_->defaults.find(entity.first);
    next.defaults[entity.first] = kept != snapshot_->defaults.end() ? kept->second : CBstr(u"");
  }
  snapshot_ = std::make_shared<const CTypesData>(std::move(next));
  // Set under the same lock as the swap, so the digest belongs to the snapshot just put in place.
  SetDigest(read.digest);
  return S_OK;
}

// Takes the data as a parameter so that it can test either a snapshot taken without the lock or
// snapshot_ itself while the lock is held. Letter case is ignored: "Folder" and "FOLDER" clash.
bool CCustomizationTypes::HasTypeNamed(const CTypesData& data, const CBstr& name) {
  for (const auto& entry : data.types) {
    if (entry.second->NameText().CompareNoCase(name.GetString()) == 0) return true;
  }
  return false;
}

// The caller gets its own reference, so the type stays alive even if another thread removes it
// from the section.
HRESULT CCustomizationTypes::FindType(LONG typeId, CComPtr<CCustomizationReqType>& type) {
  std::shared_ptr<const CTypesData> data = Current();
  auto found = data->types.find(typeId);
  if (found == data->types.end()) return SubtypeMissing();
  type = found->second;
  return S_OK;
}

// Copies an existing type under a new name. The lock is taken twice: once to reserve an id and
// once to publish the finished type, with the creation in between unlocked. Only entity 0 is
// accepted.
HRESULT CCustomizationTypes::AddCustomizationType(LONG entity, BSTR name, LONG sourceTypeId,
                                                  ICustomizationType** type) {
  return KxMethod(this, "AddCustomizationType", [&]() -> HRESULT {
    if (type) *type = nullptr;
    if (entity != 0) return E_FAIL;
    const CBstr typeName = TypeText(name);
    const auto nameExists = [] {
      return KxMethodError(Global::KxCodeToHResult(KxOLE_INVALID_PARAM), u"The specified name already exists.");
    };
    // An early check that saves the copying work; the one under the second lock is what decides.
    if (HasTypeNamed(*Current(), typeName)) return nameExists();
    CComPtr<CCustomizationReqType> source;
    HRESULT hr = FindType(sourceTypeId, source);
    if (FAILED(hr)) return hr;
    LONG id = 0;
    {
      SectionLock lock(sectionLock_);
      auto next = std::make_shared<CTypesData>(*snapshot_);
      // Takes the id and lowers the counter: the first type after a load gets -100 and leaves -101
      // for the next. If creation fails later, the id is simply left unused.
      id = next->nextId--;
      snapshot_ = std::move(next);
    }
    CComPtr<CCustomizationReqType> made;
    hr = CCustomizationReqType::Create(LinkCopy(), ProjectKeyCopy(), made);
    if (SUCCEEDED(hr)) hr = made->InitializeCopy(id, typeName, *source);
    if (FAILED(hr)) return hr;
    {
      SectionLock lock(sectionLock_);
      if (HasTypeNamed(*snapshot_, typeName)) return nameExists();  // added on another thread meanwhile
      // Copies the snapshot anew instead of reusing the earlier copy, so that changes swapped in
      // since then aren't lost.
      auto next = std::make_shared<CTypesData>(*snapshot_);
      next->types[id] = made;
      snapshot_ = std::move(next);
    }
    // The out pointer is optional; without it the type is still added.
    if (type) {
      *type = made;
      (*type)->AddRef();
    }
    return S_OK;
  });
}

// Sends the id as the item "Req" and reads one record back. Only an exact "Y" in REMOVABLE allows
// the removal; otherwise CAUSE selects the message, and an unknown cause is still a refusal, with
// an empty text.
HRESULT CCustomizationTypes::ValidateRemoval(LONG typeId) {
  CFRec request;
  request.AddItem(u"Req", Global::DecimalText(typeId).GetString());
  CComBSTR reply;
  Global::ServerCalls(LinkCopy())
      .GenericFRecCall(CComBSTR(u"ValidateRemoveType"), CComBSTR(request.GetRecordString().GetString()), &reply);
  CFRec answer(KxBstrText(reply));
  if (answer.ReadRecord() != 1) return E_FAIL;
  const CBstr removable = TypeText(answer.GetValue(u"REMOVABLE"));
  if (removable.Compare(u"Y") == 0) return S_OK;
  const CBstr cause = TypeText(answer.GetValue(u"CAUSE"));
  if (cause.Compare(u"FORBIDDEN") == 0) return RemovalRefused(u"The selected requirement type cannot be deleted");
  if (cause.Compare(u"USED") == 0) {
    return RemovalRefused(
        u"The selected requirement type cannot be deleted because requirements with this type currently exist in "
        u"the project");
  }
  return RemovalRefused(u"");
}

// The lookup comes before the server is asked, so an unknown id fails without a call. The removal
// changes only the snapshot; the deletion itself is requested through the changes text.
HRESULT CCustomizationTypes::RemoveCustomizationType(LONG entity, LONG typeId) {
  return KxMethod(this, "RemoveCustomizationType", [&]() -> HRESULT {
    if (entity != 0) return E_FAIL;
    if (typeId == kUndeletableType) return RemovalRefused(u"The selected requirement type cannot be deleted");
    CComPtr<CCustomizationReqType> type;
    HRESULT hr = FindType(typeId, type);
    if (FAILED(hr)) return hr;
    hr = ValidateRemoval(typeId);
    if (FAILED(hr)) return hr;
    SectionLock lock(sectionLock_);
    auto found = snapshot_->types.find(typeId);
    // Compares the object as well as the id: a load during the server call may have put a new
    // object under the same id, and that one was not the type checked.
    if (found == snapshot_->types.end() || found->second != type) return SubtypeMissing();  // gone meanwhile
    auto next = std::make_shared<CTypesData>(*snapshot_);
    // The type is kept here because GetChangesText takes the ids to delete from this map.
    next->removed[typeId] = type;
    next->types.erase(typeId);
    snapshot_ = std::move(next);
    return S_OK;
  });
}

HRESULT CCustomizationTypes::GetEntityCustomizationTypes(LONG entity, IList** types) {
  return KxMethod(this, "GetEntityCustomizationTypes", [&]() -> HRESULT {
    // Cleared before the entity check, so that a refused entity also leaves the caller with null.
    // A null pointer itself is reported by ListOf.
    if (types) *types = nullptr;
    if (entity != 0) return E_FAIL;
    return ListOf(Current()->types, [](CCustomizationReqType* type) { return AsDispatch(type); }, types);
  });
}

HRESULT CCustomizationTypes::GetEntityCustomizationType(LONG entity, LONG typeId, ICustomizationType** type) {
  return KxMethod(this, "GetEntityCustomizationType", [&]() -> HRESULT {
    if (!type) return E_POINTER;
    *type = nullptr;
    if (entity != 0) return E_FAIL;
    CComPtr<CCustomizationReqType> found;
    HRESULT hr = FindType(typeId, found);
    if (FAILED(hr)) return hr;
    *type = found;
    (*type)->AddRef();
    return S_OK;
  });
}

HRESULT CCustomizationTypes::GetEntityCustomizationSubtypes(BSTR entityName, IList** subtypes) {
  return KxMethod(this, "GetEntityCustomizationSubtypes", [&]() -> HRESULT {
    std::shared_ptr<const CTypesData> data = Current();
    auto found = data->subtypes.find(TypeText(entityName));
    // A named empty map lets the choice below yield a reference to one of two maps, without
    // copying the subtypes. An unknown entity thus gives an empty list.
    static const CTypesData::SubtypeMap kNone;
    return ListOf(found != data->subtypes.end() ? found->second : kNone,
                  [](CCustomizationSubtype* subtype) { return AsDispatch(subtype); }, subtypes);
  });
}

HRESULT CCustomizationTypes::GetEntityCustomizationSubtype(BSTR entityName, BSTR subtypeId,
                                                           ICustomizationSubtype** subtype) {
  return KxMethod(this, "GetEntityCustomizationSubtype", [&]() -> HRESULT {
    if (!subtype) return E_POINTER;
    *subtype = nullptr;
    std::shared_ptr<const CTypesData> data = Current();
    auto entity = data->subtypes.find(TypeText(entityName));
    if (entity == data->subtypes.end()) return SubtypeMissing();
    auto found = entity->second.find(TypeText(subtypeId));
    if (found == entity->second.end()) return SubtypeMissing();
    *subtype = found->second;
    (*subtype)->AddRef();
    return S_OK;
  });
}

// Having no default is not an error: an unknown entity, one without subtypes or an empty default
// id gives S_OK and null, so callers must test the pointer. Only a default id that names no
// subtype of the entity fails.
HRESULT CCustomizationTypes::GetDefaultSubtype(BSTR entityName, ICustomizationSubtype** subtype) {
  return KxMethod(this, "GetDefaultSubtype", [&]() -> HRESULT {
    if (!subtype) return E_POINTER;
    *subtype = nullptr;
    std::shared_ptr<const CTypesData> data = Current();
    const CBstr entity = TypeText(entityName);
    auto entitySubtypes = data->subtypes.find(entity);
    auto defaultId = data->defaults.find(entity);
    if (entitySubtypes == data->subtypes.end() || entitySubtypes->second.empty() ||
        defaultId == data->defaults.end() || defaultId->second.IsEmpty()) {
      return S_OK;
    }
    auto found = entitySubtypes->second.find(defaultId->second);
    if (found == entitySubtypes->second.end()) return SubtypeMissing();
    *subtype = found->second;
    (*subtype)->AddRef();
    return S_OK;
  });
}

// Joins the types' change records under "Post" and the removed ids under "Delete", and wraps both
// in the item "Req". Removing types 12 and 15 gives "12,15", in id order. A part without content
// is left out, and with neither the text stays empty, which the callers read as unchanged.
// Subtypes aren't asked.
HRESULT CCustomizationTypes::GetChangesText(CBstr& changes) {
  return SectionOperation([&]() -> HRESULT {
    changes = CBstr();
    std::shared_ptr<const CTypesData> data = Current();
    CBstr post(u"");
    for (const auto& entry : data->types) {
      CBstr record;
      HRESULT hr = entry.second->ChangesRecord(record);
      if (FAILED(hr)) return hr;
      post += record;
    }
    CBstr deleted(u"");
    for (const auto& entry : data->removed) {
      if (!deleted.IsEmpty()) deleted += u",";
      deleted += Global::DecimalText(entry.first);
    }
    if (post.IsEmpty() && deleted.IsEmpty()) return S_OK;
    CFRec requirements;
    if (!post.IsEmpty()) requirements.AddItem(u"Post", post.GetString());
    if (!deleted.IsEmpty()) requirements.AddItem(u"Delete", deleted.GetString());
    CFRec out;
    out.AddItem(u"Req", requirements.GetRecordString().GetString());
    changes = out.GetRecordString();
    return S_OK;
  });
}

// No changes gives S_OK with a null text, so a null must not be taken for a failure.
HRESULT CCustomizationTypes::GetChangesText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CBstr changes;
  const HRESULT hr = GetChangesText(changes);
  if (FAILED(hr) || changes.IsEmpty()) return hr;
  *text = SysAllocString(changes.GetString());
  return *text ? S_OK : E_OUTOFMEMORY;
}

// Builds the whole changes text just to see whether it is empty. On a failure changed is false, so
// the result must be checked first.
HRESULT CCustomizationTypes::IsSectionChanged(bool& changed) {
  CBstr changes;
  const HRESULT hr = GetChangesText(changes);
  changed = SUCCEEDED(hr) && !changes.IsEmpty();
  return hr;
}

HRESULT CCustomizationTypes::RequirementTypeExists(BSTR name, VARIANT_BOOL* exists) {
  return KxMethod(this, "RequirementTypeExists", [&]() -> HRESULT {
    if (!exists) return E_POINTER;
    *exists = HasTypeNamed(*Current(), TypeText(name)) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

// Walks the types in id order on one snapshot; a type added meanwhile is missed. Types before the
// first failure keep their change, as nothing is rolled back.
HRESULT CCustomizationTypes::ForEachType(bool add, const CBstr& fieldName) {
  std::shared_ptr<const CTypesData> data = Current();
  CComBSTR name(fieldName.GetString());
  for (const auto& entry : data->types) {
    CComPtr<ICustomizationTypedField> added;
    const HRESULT hr = add ? entry.second->AddField(name, &added) : entry.second->RemoveField(name);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Ignores each type's result and goes on, where RemoveFieldFromRequirementTypes stops at the first
// failure. Another entity is E_FAIL here but a silent S_OK there.
HRESULT CCustomizationTypes::RemoveFieldFromEntityTypes(LONG entity, BSTR fieldName) {
  return KxMethod(this, "RemoveFieldFromEntityTypes", [&]() -> HRESULT {
    if (entity != 0) return E_FAIL;
    std::shared_ptr<const CTypesData> data = Current();
    CComBSTR name(fieldName ? fieldName : u"");
    for (const auto& entry : data->types) entry.second->RemoveField(name);  // a type without it is fine
    return S_OK;
  });
}

HRESULT CCustomizationTypes::AddFieldToDefaultRequirementType(LONG entity, BSTR fieldName) {
  return KxMethod(this, "AddFieldToDefaultRequirementType", [&]() -> HRESULT {
    if (entity != 0) return S_OK;
    CComPtr<CCustomizationReqType> type;
    // The default requirement type is the one with id 0; if it isn't loaded, the call fails.
    HRESULT hr = FindType(0, type);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationTypedField> added;
    return type->AddField(fieldName, &added);
  });
}

HRESULT CCustomizationTypes::AddFieldToRequirementTypes(LONG entity, BSTR fieldName) {
  return KxMethod(this, "AddFieldToRequirementTypes", [&]() -> HRESULT {
    // For other entities there is nothing to do, and that counts as success.
    return entity != 0 ? S_OK : ForEachType(true, TypeText(fieldName));
  });
}

HRESULT CCustomizationTypes::RemoveFieldFromRequirementTypes(LONG entity, BSTR fieldName) {
  return KxMethod(this, "RemoveFieldFromRequirementTypes", [&]() -> HRESULT {
    return entity != 0 ? S_OK : ForEachType(false, TypeText(fieldName));
  });
}
