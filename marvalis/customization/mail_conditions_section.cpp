/*
 * Holds the mail conditions in a map that is replaced as a whole, while each condition guards its
 * own text and flags with its object lock. A load parses the section text into a new map and
 * publishes it; lookups work on the map that is current when they start. Edits do not touch the
 * map: they set the updated and deleted flags, from which AddChangesRecord later decides whether
 * and how a condition is written. AddCondition is the one edit that may need a new map, and it
 * takes the section lock for that.
 */
#include "customization/mail_conditions_section.h"

#include "customization/section_items.h"
#include "customization/section_text.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace {

const LONG kNotFound = 1850;     // MAILCONDITION_E_NOT_FOUND
const LONG kGenError = 1002;     // KxOLE_GENERROR
const LONG kInvalidParam = 5100;  // KxOLE_INVALID_PARAM

HRESULT Fail(LONG code, const WCHAR* text) { return KxMethodError(Global::KxCodeToHResult(code), text); }

// The type is part of the key, so a user and a field condition of the same name can stand side by
// side. The number follows the last colon, which keeps keys distinct even when a name contains
// colons itself.
CBstr KeyOf(const WCHAR* name, LONG type) {
  CBstr key;
  key.Format(u"%s:%ld", name ? name : u"", static_cast<long>(type));
  return key;
}

VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// Loaded conditions come in with updated false, added ones with true, so a fresh load yields no
// changes. The fields are set without the object lock because no other thread can reach the object
// until it is handed out.
HRESULT CCustomizationMailCondition::Create(const WCHAR* name, LONG type, const WCHAR* text, bool updated,
                                            CComPtr<CCustomizationMailCondition>& condition) {
  CComPtr<CCustomizationMailCondition> made;
  const HRESULT hr = KxCreate<CCustomizationMailCondition>(&made);
  if (FAILED(hr)) return hr;
  made->name_ = name ? name : u"";
  made->type_ = type;
  made->text_ = text ? text : u"";
  made->updated_ = updated;
  condition = made;
  return S_OK;
}

// Writes nothing for an untouched condition. The "@" put before a field condition's name is the
// mark ParseSectionText strips again: field "Owner" goes out as "@Owner", user "Owner" as "Owner".
// The flags are left as they are, so a second call writes the same record.
void CCustomizationMailCondition::AddChangesRecord(CChangesTextWriter& changes) {
  ObjectLock lock(this);
  if (!updated_ && !deleted_) return;
  CBstr user = name_;
  if (type_ == FIELD_MAIL_CONDITION) user = CBstr(u"@") + name_;
  changes.Add(u"MC_USER", user.GetString());
  changes.Add(u"MC_CONDITION", text_.GetString());
  if (deleted_) changes.Add(u"Deleted", u"Y");
  changes.EndRecord();
}

bool CCustomizationMailCondition::IsChanged() {
  ObjectLock lock(this);
  return updated_ || deleted_;
}

// Tests and clears the deleted flag under one lock, so of two threads adding the same deleted
// condition just one gets true. The updated flag is set so that the revived condition appears in
// the changes text, now without "Deleted".
bool CCustomizationMailCondition::Revive() {
  ObjectLock lock(this);
  if (!deleted_) return false;
  deleted_ = false;
  updated_ = true;
  return true;
}

HRESULT CCustomizationMailCondition::get_Name(BSTR* pVal) {
  return KxMethod(this, "get_Name", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = SysAllocStringLen(name_.GetString(), static_cast<UINT>(name_.GetLength()));
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationMailCondition::get_ConditionText(BSTR* pVal) {
  return KxMethod(this, "get_ConditionText", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = SysAllocStringLen(text_.GetString(), static_cast<UINT>(text_.GetLength()));
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCustomizationMailCondition::put_ConditionText(BSTR newVal) {
  return KxMethod(this, "put_ConditionText", [&]() -> HRESULT {
    CBstr text(newVal ? newVal : u"");
    ObjectLock lock(this);
    text_ = text;
    updated_ = true;
    return S_OK;
  });
}

HRESULT CCustomizationMailCondition::get_Updated(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Updated", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = AsVariantBool(updated_);
    return S_OK;
  });
}

HRESULT CCustomizationMailCondition::put_Updated(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Updated", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Clearing this flag does not hide a deleted condition: IsChanged and AddChangesRecord look at
    // deleted_ as well.
    updated_ = newVal != VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CCustomizationMailCondition::get_Deleted(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Deleted", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = AsVariantBool(deleted_);
    return S_OK;
  });
}

HRESULT CCustomizationMailCondition::put_Deleted(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Deleted", [&]() -> HRESULT {
    ObjectLock lock(this);
    deleted_ = newVal != VARIANT_FALSE;
    // Set in both directions: a condition whose deletion is taken back is still written as a
    // change.
    updated_ = true;
    return S_OK;
  });
}

HRESULT CCustomizationMailCondition::get_ConditionType(MAIL_CONDITIONS_TYPE* pVal) {
  return KxMethod(this, "get_ConditionType", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = static_cast<MAIL_CONDITIONS_TYPE>(type_);
    return S_OK;
  });
}

CCustomizationMailConditions::CCustomizationMailConditions() : CItemsSection(u"MailConditions") {}

// Fills a map of its own and publishes it last, so an error in any row returns with the current
// conditions and digest untouched. When two rows give the same name and type, the later one
// replaces the earlier.
HRESULT CCustomizationMailConditions::ParseSectionText(const WCHAR* text) {
  return SectionOperation([&]() -> HRESULT {
    CSectionText read;
    HRESULT hr = Global::ReadRecordedSectionText(text, read);
    if (FAILED(hr)) return hr;
    auto next = std::make_shared<MailConditionMap>();
    for (const CSectionRecord& row : read.rows) {
      const WCHAR* user = read.NamedText(row, u"MC_USER");
      // "@Owner" gives the field condition "Owner", "Owner" the user condition "Owner". The first
      // character is read without a null test, so this relies on NamedText returning a text, if
      // need be an empty one, which counts as a user name.
      const LONG type = user[0] == u'@' ? FIELD_MAIL_CONDITION : USER_MAIL_CONDITION;
      const WCHAR* name = type == FIELD_MAIL_CONDITION ? user + 1 : user;
      CComPtr<CCustomizationMailCondition> condition;
      hr = CCustomizationMailCondition::Create(name, type, read.NamedText(row, u"MC_CONDITION"), false, condition);
      if (FAILED(hr)) return hr;
      (*next)[KeyOf(name, type)] = condition;
    }
    Publish(std::move(next), read.digest);
    return S_OK;
  });
}

// The local shared_ptr keeps the map alive during the search, and the returned pointer holds its
// own reference, so the condition outlives a map replaced meanwhile. The deleted flag is not
// looked at: a removed condition is still found.
CComPtr<CCustomizationMailCondition> CCustomizationMailConditions::Find(BSTR name, LONG type) {
  std::shared_ptr<const MailConditionMap> conditions = Current();
  auto it = conditions->find(KeyOf(name, type));
  return it == conditions->end() ? CComPtr<CCustomizationMailCondition>() : it->second;
}

HRESULT CCustomizationMailConditions::NotFound(BSTR name) {
  CBstr message;
  message.Format(u"The mail condition for %s does not exist", name ? name : u"");
  return Fail(kNotFound, message.GetString());
}

HRESULT CCustomizationMailConditions::get_Condition(BSTR Name, MAIL_CONDITIONS_TYPE ConditionType,
                                                    ICustomizationMailCondition** pVal) {
  return KxMethod(this, "get_Condition", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<CCustomizationMailCondition> found = Find(Name, ConditionType);
    if (!found) return NotFound(Name);
    *pVal = found.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationMailConditions::get_Conditions(IList** pVal) {
  return KxMethod(this, "get_Conditions", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    std::shared_ptr<const MailConditionMap> conditions = Current();
    CComPtr<IList> list;
    HRESULT hr = Global::CreatePlainList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& entry : *conditions) {
      VARIANT item;
      VariantInit(&item);
      // The variant only borrows the map's pointer: no reference is added for it here, so it must
      // not be cleared. Deleted conditions are listed too.
      item.vt = VT_DISPATCH;
      item.pdispVal = static_cast<ICustomizationMailCondition*>(entry.second.p);
      hr = list->Add(item);
      if (FAILED(hr)) return hr;
    }
    *pVal = list.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationMailConditions::AddCondition(BSTR Name, MAIL_CONDITIONS_TYPE ConditionType, BSTR ConditionText,
                                                   ICustomizationMailCondition** pVal) {
  return KxMethod(this, "AddCondition", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    if (CBstr(Name ? Name : u"").IsBlank()) return Fail(kInvalidParam, u"Invalid name of mail condition. The name cannot be empty.");
    if (ConditionType != USER_MAIL_CONDITION && ConditionType != FIELD_MAIL_CONDITION) {
      return Fail(kInvalidParam, u"Invalid condition type.");
    }
    const CBstr key = KeyOf(Name, ConditionType);
    CComPtr<CCustomizationMailCondition> condition;
    {
      // Held from the lookup to the swap; otherwise two threads adding at once could each copy the
      // same map, and the later swap would lose the other's condition.
      SectionLock lock(sectionLock_);
      std::shared_ptr<const MailConditionMap> conditions = snapshot_;
      auto it = conditions->find(key);
      if (it == conditions->end()) {
        HRESULT hr = CCustomizationMailCondition::Create(Name, ConditionType, ConditionText, true, condition);
        if (FAILED(hr)) return hr;
        // The published map is never changed in place, since readers may be walking it without
        // this lock. The copy shares the condition objects, so edits made through either map are
        // seen in both.
        auto next = std::make_shared<MailConditionMap>(*conditions);
        (*next)[key] = condition;
        snapshot_ = std::move(next);
        *pVal = condition.Detach();
        return S_OK;
      }
      condition = it->second;
    }
    // Runs after the section lock is released, as the condition's own lock is enough here. An
    // existing condition that is not deleted makes Revive return false, and the add fails as a
    // duplicate.
    if (!condition->Revive()) return Fail(kGenError, u"Mail condition with the specified name already exists.");
    *pVal = condition.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationMailConditions::RemoveCondition(BSTR Name, MAIL_CONDITIONS_TYPE ConditionType) {
  return KxMethod(this, "RemoveCondition", [&]() -> HRESULT {
    CComPtr<CCustomizationMailCondition> found = Find(Name, ConditionType);
    if (!found) return NotFound(Name);
    // Marks the condition and leaves it in the map, so that the changes text can still carry its
    // "Deleted" record and AddCondition can revive it.
    return found->put_Deleted(VARIANT_TRUE);
  });
}

HRESULT CCustomizationMailConditions::get_ConditionExist(BSTR Name, MAIL_CONDITIONS_TYPE ConditionType,
                                                         VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_ConditionExist", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = AsVariantBool(Find(Name, ConditionType) != nullptr);
    return S_OK;
  });
}
