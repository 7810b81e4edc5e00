/*
 * Translates a field's state into named texts, driven by a single table that pairs each item name
 * with a function producing its text. Writing a record, finding an item by name, reading one item
 * and listing the names all walk or index that table, so they agree on the order by construction.
 * Adding, removing or moving an entry therefore changes the written record and the positions
 * callers get at the same time.
 */
#include "customization/field_record_texts.h"

#include "kx/windows.h"

namespace {

typedef CCustomizationField::State State;

CBstr Flag(bool flag) { return CBstr(flag ? u"Y" : u"N"); }

CBstr Number(LONG value) {
  CBstr text;
  text.Format(u"%ld", value);
  return text;
}

// A field whose user-facing values are not sent: neither a system field nor active.
bool Hidden(const State& s) { return !s.isSystem && !s.isActive; }

// Gives the root id as decimal text, so 57 becomes "57" and a stored 0 becomes "0". A hidden
// field, an unset id and an id that does not convert to a 32-bit number all give an empty text; a
// failed conversion is not reported to the caller.
CBstr RootId(const State& s) {
  if (Hidden(s) || s.rootId.vt == VT_EMPTY) return CBstr();
  // Converts into a separate variant, so the field's state stays as it is.
  CComVariant id;
  if (FAILED(id.ChangeType(VT_I4, &s.rootId))) return CBstr();
  return Number(id.lVal);
}

// One entry of the table. The function is a plain pointer, so the lambdas may capture nothing;
// whatever an item needs must arrive through the two parameters, which is why each of them takes
// the mask although a single item uses it.
struct Item {
  const WCHAR* name;
  CBstr (*text)(const State& s, const CBstr& newBugMask);
};

// The 43 items in record order.
const Item kItems[] = {
    {u"SF_COLUMN_NAME", [](const State& s, const CBstr&) { return s.columnName; }},
    {u"SF_COLUMN_TYPE", [](const State& s, const CBstr&) { return s.columnType; }},
    {u"SF_TABLE_NAME", [](const State& s, const CBstr&) { return s.tableName; }},
    {u"SF_EDIT_MASK", [](const State& s, const CBstr&) { return s.editMask; }},
    {u"SF_EDIT_STYLE", [](const State& s, const CBstr&) { return s.editStyle; }},
    {u"SF_FIELD_SIZE", [](const State& s, const CBstr&) { return Number(s.fieldSize); }},
    {u"SF_IS_SYSTEM", [](const State& s, const CBstr&) { return Flag(s.isSystem); }},
    {u"SF_IS_ACTIVE", [](const State& s, const CBstr&) { return Flag(s.isActive); }},
    {u"SF_IS_TO_SUM", [](const State& s, const CBstr&) { return Flag(s.isToSum); }},
    {u"SF_ROOT_ID", [](const State& s, const CBstr&) { return RootId(s); }},
    {u"SF_USER_LABEL", [](const State& s, const CBstr&) { return Hidden(s) ? CBstr() : s.userLabel; }},
    {u"SF_USER_COLUMN_TYPE", [](const State& s, const CBstr&) { return Hidden(s) ? CBstr() : s.userColumnType; }},
    {u"SF_IS_BY_CODE", [](const State& s, const CBstr&) { return Flag(s.isByCode); }},
    {u"SF_REFERENCE_TABLE", [](const State& s, const CBstr&) { return s.referenceTable; }},
    {u"SF_REFERENCE_NAME_COLUMN", [](const State& s, const CBstr&) { return s.referenceNameColumn; }},
    {u"SF_IS_CANFILTER", [](const State& s, const CBstr&) { return Flag(s.isCanFilter); }},
    {u"SF_CAN_GROUP", [](const State& s, const CBstr&) { return Flag(s.isCanGroup); }},
    {u"SF_IS_CUSTOMIZABLE", [](const State& s, const CBstr&) { return Flag(s.isCustomizable); }},
    {u"SF_IS_EDIT", [](const State& s, const CBstr&) { return Flag(s.isEdit); }},
    {u"SF_IS_HISTORY", [](const State& s, const CBstr&) { return Flag(s.isHistory); }},
    {u"SF_IS_KEEP_VALUE", [](const State& s, const CBstr&) { return Flag(s.isKeepValue); }},
    {u"SF_IS_KEY", [](const State& s, const CBstr&) { return Flag(s.isKey); }},
    {u"SF_IS_MAIL", [](const State& s, const CBstr&) { return Flag(s.isMail); }},
    {u"SF_IS_REQUIRED", [](const State& s, const CBstr&) { return Flag(s.isRequired); }},
    {u"SF_IS_VERIFY", [](const State& s, const CBstr&) { return Flag(s.isVerify); }},
    {u"SF_IS_SEARCHABLE", [](const State& s, const CBstr&) { return Flag(s.isSearchable); }},
    {u"SF_IS_MULTIVALUE", [](const State& s, const CBstr&) { return Flag(s.isMultiValue); }},
    {u"SF_IS_VIRTUAL", [](const State& s, const CBstr&) { return Flag(s.isVirtual); }},
    {u"SF_KEY_ORDER", [](const State& s, const CBstr&) { return Number(s.keyOrder); }},
    {u"SF_GRANT_MODIFY", [](const State& s, const CBstr&) { return s.grantModifyMask; }},
    {u"SF_OWNER_SENSIBLE", [](const State& s, const CBstr&) { return s.ownerSensibleMask; }},
    {u"SF_IS_VISIBLE_IN_NEW_BUG", [](const State&, const CBstr& newBugMask) { return newBugMask; }},
    {u"SF_IS_TRANSITION_LOGIC", [](const State& s, const CBstr&) { return Flag(s.isTransitionLogic); }},
    {u"SF_IS_VISIBLE_FOR_GROUPS", [](const State& s, const CBstr&) { return s.visibleForGroupsMask; }},
    {u"SF_IS_UNDER_VCS", [](const State& s, const CBstr&) { return Flag(s.versionControl); }},
    {u"IS_TEMPLATE", [](const State& s, const CBstr&) { return Flag(s.isTemplate); }},
    {u"NEW", [](const State& s, const CBstr&) { return Flag(s.newCreated); }},
    {u"SF_IS_CROSS_SUBTYPE", [](const State& s, const CBstr&) { return Flag(s.isCrossSubtype); }},
    {u"SF_IS_SUPPORTS_HISTORY", [](const State& s, const CBstr&) { return Flag(s.isSupportsHistory); }},
    {u"SF_IS_SUPPORTS_REQUIRED", [](const State& s, const CBstr&) { return Flag(s.isSupportsRequired); }},
    {u"IS_TRANSIENT", [](const State& s, const CBstr&) { return Flag(s.isTransient); }},
    {u"SF_OUT_SANITIZATION", [](const State& s, const CBstr&) { return s.outputSanitizationType; }},
    {u"SF_SUPPORTS_DATAHIDING", [](const State& s, const CBstr&) { return Flag(s.isSupportDataHiding); }},
};
// Stops the build when an entry is added or dropped without a decision about the record's size. It
// checks the count only: swapped entries still compile but change the record order.
static_assert(sizeof(kItems) / sizeof(kItems[0]) == 43, "a changes record has 43 items");

}  // namespace

namespace Global {

// Writes each item, including those whose text is empty, so the item positions are the same for
// every field. EndRecord comes after the last item to close the record.
void AddFieldChangesRecord(const State& state, const CBstr& newBugMask, CChangesTextWriter& writer) {
  for (const Item& item : kItems) {
    // Held in a local so that the characters passed to Add stay valid during the call.
    const CBstr text = item.text(state, newBugMask);
    writer.Add(item.name, text.GetString());
  }
  writer.EndRecord();
}

int FieldItemIndex(const WCHAR* name) {
  for (size_t i = 0; i < sizeof(kItems) / sizeof(kItems[0]); ++i) {
    // The null test comes first, so a null name falls through to -1. For example, "sf_is_active"
    // matches the eighth entry and gives 7.
    if (name && lstrcmpiW(kItems[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Indexes the table without a range check, so a caller must rule out the -1 of FieldItemIndex
// first.
CBstr FieldItemText(const State& state, const CBstr& newBugMask, int index) {
  return kItems[index].text(state, newBugMask);
}

const std::vector<const WCHAR*>& FieldChangesItems() {
  // Built once, on the first call, and shared by later ones. The pointers refer to string literals
  // and stay valid for the life of the module.
  static const std::vector<const WCHAR*> names = [] {
    std::vector<const WCHAR*> all;
    for (const Item& item : kItems) all.push_back(item.name);
    return all;
  }();
  return names;
}

}  // namespace Global
