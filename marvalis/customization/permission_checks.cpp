// The permission checks of the permissions section: add, modify and remove an entity, change a
// field's value (with the transition rules), and the quiet table-modify question.
#include <vector>

#include "connection/user_session.h"
#include "customization/permission_entity.h"
#include "customization/permissions_detail.h"
#include "kx/com/combstr.h"
#include "customization/permissions_section.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/object_type_manager.h"
#include "metadata/table_fields.h"
#include "runtime/permissions/hex_mask.h"
#include "runtime/permissions/hex_mask_combine.h"

using namespace PermissionsDetail;

namespace {

constexpr LONG kFieldNoPermission = 1300;  // FIELD_E_NO_PERMISSION
constexpr LONG kFieldIsKey = 1303;         // FIELD_E_IS_KEY
constexpr LONG kFieldTransition = 1306;    // FIELD_E_TRANSITION
constexpr LONG kNoAdd = 1421;              // ITEM_E_NO_ADD
constexpr LONG kNoRemove = 1422;           // ITEM_E_NO_REMOVE

// Each refusal carries the same message text; callers tell them apart by the code alone.
HRESULT Refused(LONG code) { return Global::MakeKxError(code, kNoPermissionText, GUID_NULL, GUID_NULL); }

// Answers both ways a transition can fail in CheckTransitionRules: no group to judge by, or no
// rule of the groups that fits.
HRESULT TransitionRefused() {
  return Global::MakeKxError(kFieldTransition, u"Field value violates transition rules.", GUID_NULL, GUID_NULL);
}

// Case does not matter, and an empty property counts as No, so a flag missing from the metadata is
// off.
bool IsYes(const CBstr& text) { return lstrcmpiW(text, u"Y") == 0; }

bool IsEmptyText(const WCHAR* text) { return !text || !*text; }

// Null counts as empty text, so null and "" are equal. Callers that must not match on a missing
// value test for it first.
bool EqualNoCase(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a ? a : u"", b ? b : u"") == 0; }

// The user's group mask; a check without a user cannot be answered.
HRESULT RequireUser(CKxUserSession* user) {
  if (!user) return Global::MakeError(E_POINTER, u"The permission check needs the current user.", GUID_NULL, GUID_NULL);
  return S_OK;
}

// The text of an entity's property that holds an object (FromReq, ToReq), then that object's text
// property (Author); empty when any step is missing.
CBstr TextOfMember(IDispatch* entity, const WCHAR* objectMember, const WCHAR* textMember) {
  try {
    _variant_t object = KxDispatchCall(entity, objectMember, DISPATCH_PROPERTYGET);
    // The type is tested before pdispVal is read, because the union holds something else for any
    // other type, such as VT_EMPTY for no object.
    if (object.vt != VT_DISPATCH || !object.pdispVal) return CBstr();
    _variant_t text = KxDispatchCall(object.pdispVal, textMember, DISPATCH_PROPERTYGET);
    return CBstr(static_cast<const VARIANT&>(text));
  } catch (const _com_error&) {
    // A failed property read gives empty text instead of an error, so the caller sees a missing
    // author and goes on to its refusal.
    return CBstr();
  }
}

}  // namespace

// The shared path of the add and modify checks; column names the grant mask to read. The report
// flag and the workflow bypass are tested before the metadata, so they permit even while no
// metadata is loaded. A refusal is 1421 for modify as well as for add.
HRESULT CCustomizationPermissions::VerifyTableGrant(const WCHAR* table, const WCHAR* column, CKxUserSession* user) {
  return SectionOperation([&]() -> HRESULT {
    HRESULT hr = RequireUser(user);
    if (FAILED(hr)) return hr;
    if (ReportsEnabled()) return S_OK;
    if (user->WorkflowBypass()) return S_OK;
    std::shared_ptr<const CTableFields> tables = TableMetadata();
    if (!tables) return NotInitialized();
    const CBstr grant = tables->GetTableProperty(table, column);
    // An empty mask means the table has no rule, which permits with S_FALSE. The mask "0" is not
    // empty: it is a rule that names no group, so it goes on to the refusal.
    if (grant.IsEmpty()) return S_FALSE;
    if (Global::HexMasksIntersect(grant, user->Group())) return S_OK;
    return Refused(kNoAdd);
  });
}

HRESULT CCustomizationPermissions::VerifyAddItem(const WCHAR* table, CKxUserSession* user) {
  return VerifyTableGrant(table, u"TB_GRANT_ADD", user);
}

HRESULT CCustomizationPermissions::VerifyModifyItem(const WCHAR* table, CKxUserSession* user) {
  return VerifyTableGrant(table, u"TB_GRANT_MODIFY", user);
}

// Tries the cheap answers first: bypass or the mask's first bit, then the table's delete grant.
// Only when these do not permit does it look for the entity's owner, which can take calls through
// several parent objects.
HRESULT CCustomizationPermissions::VerifyRemoveItem(IDispatch* entity, const WCHAR* table, CKxUserSession* user) {
  return SectionOperation([&]() -> HRESULT {
    HRESULT hr = RequireUser(user);
    if (FAILED(hr)) return hr;
    const CBstr mask = user->Group();
    if (user->WorkflowBypass() || Global::HexMaskFirstBitSet(mask)) return S_OK;
    std::shared_ptr<const CTableFields> tables = TableMetadata();
    if (!tables) return NotInitialized();
    const CBstr grant = tables->GetTableProperty(table, u"TB_GRANT_DELETE");
    if (grant.IsEmpty()) return S_FALSE;
    if (Global::HexMasksIntersect(grant, mask)) return S_OK;
    // Ownership helps only when an entity is given and one of the user's groups is in the
    // owner-sensitive mask; otherwise the refusal comes without any owner look-up.
    if (!entity || !Global::HexMasksIntersect(tables->GetTableProperty(table, u"TB_OWNER_SENSIBLE_DELETE"), mask)) {
      return Refused(kNoRemove);
    }
    CBstr owner;
    // Depth 0 is the entity itself; EntityOwnerOf adds one for each parent it climbs to and fails
    // when the chain is too long.
    hr = EntityOwnerOf(table, entity, owner, 0);
    if (FAILED(hr)) return hr;
    const CBstr userName = user->UserName();
    if (EqualNoCase(userName, owner)) return hr;
    // A trace may be deleted by the author of either of its requirements.
    if (table && lstrcmpW(table, u"REQ_TRACE") == 0) {
      const CBstr fromAuthor = TextOfMember(entity, u"FromReq", u"Author");
      const CBstr toAuthor = TextOfMember(entity, u"ToReq", u"Author");
      // Both authors must be found before either one counts: if FromReq gives "ann" and ToReq
      // gives nothing, ann falls through to the refusal.
      if (!fromAuthor.IsEmpty() && !toAuthor.IsEmpty() && EqualNoCase(userName, fromAuthor)) return S_OK;
      if (!fromAuthor.IsEmpty() && !toAuthor.IsEmpty() && EqualNoCase(userName, toAuthor)) return S_OK;
    }
    return Refused(kNoRemove);
  });
}

// Works through one snapshot from start to end, so a reload meanwhile cannot mix old and new
// masks. After the key, bypass and new-entity answers, the permission comes from the entity's own
// rule or from the group masks, and a change that passes either one must still satisfy the
// transition rules if the field has them.
HRESULT CCustomizationPermissions::VerifyModifyField(IPermissionEntity* entity, const WCHAR* column,
                                                     const WCHAR* current, const WCHAR* newValue,
                                                     CKxUserSession* user, IUnknown* context) {
  return SectionOperation([&]() -> HRESULT {
    HRESULT hr = RequireUser(user);
    if (FAILED(hr)) return hr;
    std::shared_ptr<const CPermissionsSnapshot> data = Snapshot();
    if (!data->fields) return NotInitialized();
    const CTableFields& fields = *data->fields;
    // A column without a row in the field metadata has no rule to break, so its change is
    // permitted.
    if (fields.GetTableProperty(column, u"SF_COLUMN_NAME").IsEmpty()) return S_OK;
    // Stands before the bypass test, so a key field is refused to the system user too.
    if (IsYes(fields.GetTableProperty(column, u"SF_IS_KEY"))) {
      return Global::MakeKxError(kFieldIsKey, u"Key field cannot be modified.", GUID_NULL, GUID_NULL);
    }
    if (user->WorkflowBypass()) return S_OK;
    if (!entity) return Global::MakeError(E_POINTER, u"The field check needs the entity.", GUID_NULL, GUID_NULL);
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    hr = entity->GetVirtual(&isVirtual);
    if (FAILED(hr)) return hr;
    // Leaves before the masks and the transition rules, so neither limits the values of an entity
    // without a database row.
    if (isVirtual == VARIANT_TRUE) return S_OK;

    const CBstr mask = user->Group();
    const CBstr grant = fields.GetTableProperty(column, u"SF_GRANT_MODIFY");
    const CBstr ownerMask = fields.GetTableProperty(column, u"SF_OWNER_SENSIBLE");
    const CBstr table = fields.GetTableProperty(column, u"SF_TABLE_NAME");
    const CRemApiLinkXPtr link = LinkCopy();
    // The own rule takes the place of the grant and owner masks, except for the table's attachment
    // field, which needs the group grant as well.
    if (entity->HasOwnFieldRule(column, link)) {
      hr = entity->VerifyOwnFieldRule(column, current, newValue, context, link);
      if (FAILED(hr)) return hr;
      const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(table);
      if (type && EqualNoCase(type->attachmentFieldName_, column) && !Global::HexMasksIntersect(grant, mask)) {
        return Refused(kFieldNoPermission);
      }
    } else if (!Global::HexMasksIntersect(grant, mask)) {
      if (!Global::HexMasksIntersect(ownerMask, mask)) return Refused(kFieldNoPermission);
      // The owner look-up reads the owner column's name from the table metadata, which can be
      // absent even when the field metadata is loaded.
      if (!data->tables) return NotInitialized();
      CBstr owner;
      hr = EntityDataOwnerOf(*data, table, entity, owner);
      if (FAILED(hr)) return hr;
      if (!EqualNoCase(user->UserName(), owner)) {
        // An entity without an owner may be given one by any member of an owner-sensitive group.
        const CBstr ownerField = data->tables->GetTableProperty(table, u"TB_OWNER_FIELD_NAME");
        if (ownerField.IsEmpty() || !EqualNoCase(ownerField, column) || !IsEmptyText(current)) {
          return Refused(kFieldNoPermission);
        }
      }
    }
    if (!IsYes(fields.GetTableProperty(column, u"SF_IS_TRANSITION_LOGIC"))) return S_OK;
    CBstr either, groups;
    // Keeps the user's groups that either mask names. With grant "1", owner mask "2" and user mask
    // "6", the union is "3" and the groups are "2". If a mask operation fails, no groups are left
    // and CheckTransitionRules refuses.
    if (!Global::HexMaskOr(grant, ownerMask, either) || !Global::HexMaskAnd(either, mask, groups)) groups = CBstr();
    return CheckTransitionRules(*data, column, groups, current, newValue);
  });
}

// The groups are alternatives: one group that permits the change is enough, and the refusal comes
// only after every group has been tried. A failure to read a rule ends the check with that
// failure.
HRESULT CCustomizationPermissions::CheckTransitionRules(const CPermissionsSnapshot& data, const WCHAR* column,
                                                        const WCHAR* groups, const WCHAR* current,
                                                        const WCHAR* newValue) {
  std::vector<LONG> ids;
  Global::HexMaskToGroupIds(groups, ids);
  if (ids.empty()) return TransitionRefused();
  for (LONG id : ids) {
    auto found = data.rules->find(RuleKey(column, id));
    // A group without rules for the field is not limited.
    if (found == data.rules->end()) return S_OK;
    CCustomizationTransitionRules& collection = *found->second;
    LONG count = 0;
    HRESULT hr = collection.get_Count(&count);
    if (FAILED(hr)) return hr;
    // The collection counts from 1, as COM collections do.
    for (LONG i = 1; i <= count; ++i) {
      // Once a group has a rule, a field with no current value may take any first value, because
      // there is no source value to compare.
      if (IsEmptyText(current)) return S_OK;
      // Declared inside the loop so that each pass hands over a null pointer; CComPtr expects that
      // when its address is taken for an out parameter.
      CComPtr<ICustomizationTransitionRule> rule;
      hr = collection.get_TransitionRule(i, &rule);
      if (FAILED(hr)) return hr;
      CComBSTR source, destination;
      hr = rule->get_SourceValue(&source);
      if (SUCCEEDED(hr)) hr = rule->get_DestinationValue(&destination);
      if (FAILED(hr)) return hr;
      // "$ANY" on a side matches every value there. The rule "Open" to "$ANY" permits a change
      // from "open" to "Closed", since case is ignored, but not one from "New".
      const bool anySource = EqualNoCase(source, u"$ANY");
      const bool anyDestination = EqualNoCase(destination, u"$ANY");
      const bool sourceMatches = anySource || EqualNoCase(source, current);
      const bool destinationMatches = anyDestination || EqualNoCase(destination, newValue);
      if (sourceMatches && destinationMatches) return S_OK;
    }
  }
  return TransitionRefused();
}

// A bool cannot carry an error, so missing metadata and every exception become false. An empty
// grant is false here too, whereas VerifyTableGrant permits it with S_FALSE.
bool CCustomizationPermissions::HasModifyPermission(const WCHAR* table, const WCHAR* groupMask) {
  try {
    std::shared_ptr<const CTableFields> tables = TableMetadata();
    if (!tables) return false;
    const CBstr grant = tables->GetTableProperty(table, u"TB_GRANT_MODIFY");
    return !grant.IsEmpty() && Global::HexMasksIntersect(grant, groupMask ? groupMask : u"");
  } catch (...) {
    return false;
  }
}
