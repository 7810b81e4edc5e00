/*
 * Keeps an ordered list of value-change rules for one field of one table and one user group, and
 * serves it by 1-based position. Initialize stores the names and the group id, LoadRulesText turns
 * text lines into rules through AppendLoadedRule, and the add and remove methods edit the list and
 * set its updated flag. get_Updated combines that flag with those of the rules, so an edit made
 * directly on a rule shows here too. get_Field and get_Group keep no pointers: they copy the names
 * under the lock, release it and ask the project's customization on each call.
 */
#include "customization/transition_rules.h"

#include "customization/project_customization.h"
#include "customization_fields.h"
#include "customization/transition_rule.h"
#include "customization_fields.h"
#include "customization_sections.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/make_error.h"

namespace {

const LONG kUsersGroupNotFound = 1480;  // USERSGROUP_E_NOT_FOUND

// The VARIANT as a plain value when it is an integer or an object, through one reference level.
VARIANT Plain(const VARIANT& value) {
  VARIANT plain;
  VariantInit(&plain);
  // The copy is made without AddRef, so the result borrows the caller's object: it must not be
  // cleared or outlive the argument.
  if (!(value.vt & VT_BYREF)) return value;
  // A null reference comes out as VT_EMPTY, which RemoveTransitionRule handles as a type that
  // names no rule.
  if (!value.byref) return plain;
  switch (value.vt & ~VT_BYREF) {
    case VT_I2: plain.vt = VT_I2; plain.iVal = *value.piVal; break;
    case VT_I4: plain.vt = VT_I4; plain.lVal = *value.plVal; break;
    case VT_DISPATCH: plain.vt = VT_DISPATCH; plain.pdispVal = *value.ppdispVal; break;
    case VT_UNKNOWN: plain.vt = VT_UNKNOWN; plain.punkVal = *value.ppunkVal; break;
    // The referenced VARIANT may hold a reference itself, so it goes through the same steps: a
    // reference to a VARIANT with VT_I4 3 comes out as VT_I4 3.
    case VT_VARIANT: return Plain(*value.pvarVal);
    default: plain.vt = static_cast<VARTYPE>(value.vt & ~VT_BYREF); break;  // a type removing nothing
  }
  return plain;
}

// The values by which RemoveTransitionRule compares rules. The rule's updated flag is left out, so
// an edited and an untouched rule with the same values count as equal.
struct RuleValues {
  CBstr source;
  CBstr destination;
  VARIANT_BOOL allowed = VARIANT_FALSE;
};

// Reads through the interface, so it also takes a rule that is not in this collection. Stops at
// the first failing getter, which leaves values partly filled.
HRESULT ReadRule(ICustomizationTransitionRule* rule, RuleValues& values) {
  BSTR text = nullptr;
  HRESULT hr = rule->get_SourceValue(&text);
  if (FAILED(hr)) return hr;
  values.source.Assign(text, false);
  text = nullptr;
  hr = rule->get_DestinationValue(&text);
  if (FAILED(hr)) return hr;
  values.destination.Assign(text, false);
  return rule->get_IsAllowed(&values.allowed);
}

}  // namespace

void CCustomizationTransitionRules::Initialize(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                               const CBstr& tableName, const CBstr& fieldName, LONG groupId) {
  ObjectLock lock(this);
  BindCustomization(link, projectKey);
  tableName_ = tableName;
  fieldName_ = fieldName;
  groupId_ = groupId;
}

// The caller must hold the object's lock, because rules_ is changed here without taking it. The
// collection's own updated_ stays as it is, and a rule enters the list only after its puts have
// succeeded.
HRESULT CCustomizationTransitionRules::AppendLoadedRule(const CBstr& source, const CBstr& destination) {
  CComPtr<CComObject<CCustomizationTransitionRule>> rule;
  HRESULT hr = CCustomizationTransitionRule::Create(rule);
  if (FAILED(hr)) return hr;
  CBstr destinationCopy(destination), sourceCopy(source);
  hr = rule->put_DestinationValue(destinationCopy);
  if (SUCCEEDED(hr)) hr = rule->put_SourceValue(sourceCopy);
  // Has to come after the two value puts, which mark the rule updated; otherwise a freshly loaded
  // rule would make get_Updated report a change.
  if (SUCCEEDED(hr)) hr = rule->put_Updated(VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  rules_.push_back(CComPtr<ICustomizationTransitionRule>(rule.p));
  return S_OK;
}

// "A,B" CR LF "C,D" becomes the rules A to B and C to D. A null text counts as empty, so with
// clearFirst it just empties the list.
HRESULT CCustomizationTransitionRules::LoadRulesText(const WCHAR* text, bool clearFirst) {
  ObjectLock lock(this);
  if (clearFirst) rules_.clear();
  CBstr rest(text ? text : u"");
  rest.Replace(u"\r\n", u"\n");
  while (!rest.IsEmpty()) {
    const int end = rest.Find(u'\n');
    const CBstr line = end < 0 ? rest : rest.Left(end);
    // The first comma splits the line: "Open,In,Work" gives the source "Open" and the destination
    // "In,Work".
    const int comma = line.Find(u',');
    if (comma < 0) return S_OK;
    HRESULT hr = AppendLoadedRule(line.Left(comma), line.Mid(comma + 1));
    // Rules appended from earlier lines stay in the list when a later one fails.
    if (FAILED(hr)) return hr;
    // The last line has no LF. With end at -1, Mid(end + 1) would return the same rest again and
    // the loop would not finish.
    if (end < 0) break;
    rest = rest.Mid(end + 1);
  }
  return S_OK;
}

HRESULT CCustomizationTransitionRules::get_Count(LONG* pVal) {
  return KxMethod(this, "get_Count", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = static_cast<LONG>(rules_.size());
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRules::get_TransitionRule(LONG Position, ICustomizationTransitionRule** pVal) {
  return KxMethod(this, "get_TransitionRule", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    ObjectLock lock(this);
    // The test for less than 1 comes first, so a negative position never reaches the cast, where
    // it would turn into a huge number.
    if (Position < 1 || static_cast<size_t>(Position) > rules_.size()) return E_INVALIDARG;
    // The caller gets a reference to the rule in the list, not a copy, so its puts change this
    // collection's rule.
    return rules_[static_cast<size_t>(Position - 1)].CopyTo(pVal);
  });
}

HRESULT CCustomizationTransitionRules::AddTransitionRule(ICustomizationTransitionRule** pVal) {
  return KxMethod(this, "AddTransitionRule", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CComPtr<CComObject<CCustomizationTransitionRule>> rule;
    HRESULT hr = CCustomizationTransitionRule::Create(rule);
    if (FAILED(hr)) return hr;
    // A new rule starts as not updated, so the flag is set here to make the addition visible on
    // the rule as well.
    hr = rule->put_Updated(VARIANT_TRUE);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationTransitionRule> added(rule.p);
    // The rule is complete before the lock is taken, so other threads see it only in its finished
    // state.
    ObjectLock lock(this);
    // The list takes its own reference here; the one in added then passes to the caller through
    // Detach.
    rules_.push_back(added);
    updated_ = VARIANT_TRUE;
    *pVal = added.Detach();
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRules::RemoveTransitionRule(VARIANT Rule) {
  return KxMethod(this, "RemoveTransitionRule", [&]() -> HRESULT {
    const VARIANT plain = Plain(Rule);
    if (plain.vt == VT_I2 || plain.vt == VT_I4) {
      const LONG position = plain.vt == VT_I2 ? plain.iVal : plain.lVal;
      ObjectLock lock(this);
      if (position < 1 || static_cast<size_t>(position) > rules_.size()) return E_INVALIDARG;
      // The rules behind the removed one move up: after removing position 2 of 3, the former third
      // rule is at position 2.
      rules_.erase(rules_.begin() + (position - 1));
      updated_ = VARIANT_TRUE;
      return S_OK;
    }
    if (plain.vt == VT_DISPATCH || plain.vt == VT_UNKNOWN) {
      CComPtr<ICustomizationTransitionRule> given;
      // punkVal serves both types, since the pointers share the VARIANT's union and IDispatch
      // derives from IUnknown.
      if (!plain.punkVal ||
          FAILED(plain.punkVal->QueryInterface(KxIidOf<ICustomizationTransitionRule>(), reinterpret_cast<void**>(&given))) ||
          !given) {
        return E_INVALIDARG;
      }
      RuleValues wanted;
      HRESULT hr = ReadRule(given, wanted);  // before the lock: the object may be one of ours
      if (FAILED(hr)) return hr;
      ObjectLock lock(this);
      for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        RuleValues values;
        hr = ReadRule(*it, values);
        // A rule that cannot be read ends the search with its error, before the list or the
        // updated flag has changed.
        if (FAILED(hr)) return hr;
        // Equality goes by values, not by object identity. The flags are compared as true or
        // false, so 1 and VARIANT_TRUE (-1) count as the same.
        if (values.source.Compare(wanted.source) == 0 && values.destination.Compare(wanted.destination) == 0 &&
            (values.allowed != VARIANT_FALSE) == (wanted.allowed != VARIANT_FALSE)) {
          rules_.erase(it);
          // The erase invalidates the iterator, so the loop must end here; further equal rules
          // stay in the list.
          break;
        }
      }
      updated_ = VARIANT_TRUE;
      return S_OK;
    }
    ObjectLock lock(this);
    updated_ = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRules::get_Updated(VARIANT_BOOL* pVal) {
  return KxMethod(this, "get_Updated", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    // A rule can be edited through its own interface without the collection hearing of it, so each
    // rule is asked until one says it is updated.
    for (const CComPtr<ICustomizationTransitionRule>& rule : rules_) {
      VARIANT_BOOL updated = VARIANT_FALSE;
      const HRESULT hr = rule->get_Updated(&updated);
      if (FAILED(hr)) return hr;
      if (updated != VARIANT_FALSE) {
        *pVal = VARIANT_TRUE;
        return S_OK;
      }
    }
    *pVal = updated_;
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRules::put_Updated(VARIANT_BOOL newVal) {
  return KxMethod(this, "put_Updated", [&]() -> HRESULT {
    ObjectLock lock(this);
    // Sets the collection's flag alone. After storing VARIANT_FALSE, get_Updated still gives TRUE
    // while a rule in the list is marked updated.
    updated_ = newVal;
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRules::get_Field(IDispatch** pVal) {
  return KxMethod(this, "get_Field", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    CBstr table, field, projectKey;
    {
      // The lock covers just the copying, so it is not held during the calls into the
      // customization below.
      ObjectLock lock(this);
      table = tableName_;
      field = fieldName_;
      projectKey = ProjectKey();
    }
    CComPtr<ICustomization> customization;
    HRESULT hr = Global::CustomizationOfProject(projectKey, customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationFields> fields;
    hr = customization->get_Fields(&fields);
    if (FAILED(hr)) return hr;
    if (!fields) return E_FAIL;
    // The fields section's interface is completed with its own class; its Field is reached by name.
    _variant_t found = KxDispatchCall(fields, u"Field", DISPATCH_PROPERTYGET | DISPATCH_METHOD,
                                      {_variant_t(table.GetString()), _variant_t(field.GetString())});
    if (found.vt != VT_DISPATCH) return E_FAIL;
    *pVal = found.pdispVal;
    // found releases its reference when it goes out of scope, so the caller needs one of its own.
    if (*pVal) (*pVal)->AddRef();
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRules::get_Group(ICustomizationUsersGroup** pVal) {
  return KxMethod(this, "get_Group", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    LONG groupId = -1;
    CBstr projectKey;
    {
      ObjectLock lock(this);
      groupId = groupId_;
      projectKey = ProjectKey();
    }
    CComPtr<ICustomization> customization;
    HRESULT hr = Global::CustomizationOfProject(projectKey, customization);
    if (FAILED(hr)) return hr;
    CComPtr<ICustomizationUsersGroups> groups;
    hr = customization->get_UsersGroups(&groups);
    if (FAILED(hr)) return hr;
    if (!groups) return E_FAIL;
    VARIANT key;
    VariantInit(&key);
    // The group is asked for by a VT_I4 key that carries its id.
    key.vt = VT_I4;
    key.lVal = groupId;
    hr = groups->get_Group(key, pVal);
    if (FAILED(hr)) return hr;
    // The section can succeed without delivering a group; that case becomes an error, so S_OK
    // comes with a group.
    if (!*pVal) return Global::MakeKxError(kUsersGroupNotFound, u"The specified user group does not exist.", GUID_NULL, GUID_NULL);
    return S_OK;
  });
}

HRESULT CCustomizationTransitionRules::get_EntityName(BSTR* pVal) {
  return KxMethod(this, "get_EntityName", [&]() -> HRESULT {
    if (!pVal) return E_POINTER;
    ObjectLock lock(this);
    *pVal = SysAllocStringLen(tableName_.GetString(), static_cast<UINT>(tableName_.GetLength()));
    // SysAllocStringLen gives a real, zero-length string for an empty name, so null here means
    // that memory ran out.
    return *pVal ? S_OK : E_OUTOFMEMORY;
  });
}
