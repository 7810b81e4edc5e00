// The fields section's load: the positional rows of its section text and the by-code values
// asked with "GetByCodeValue", read into a new snapshot that replaces the current one only when
// both were read.
#include <set>

#include "connection/server_link_calls.h"
#include "customization/customization_field.h"
#include "customization/fields_section.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "metadata/object_type_manager.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

typedef CCustomizationField::State State;

constexpr LONG kUnexpected = 5000;  // KxOLE_UNEXPECTED

// The columns a row is read by.
enum Column : int {
  // The enumerators index both kColumnNames and CRowReader::position_, so kColumnCount has to stay
  // last.
  kColumnName, kTableName, kColumnType, kEditMask, kEditStyle, kFieldSize, kIsActive, kIsToSum, kIsByCode,
  kReferenceTable, kReferenceNameColumn, kReferenceIdColumn, kIsCanFilter, kIsCustomizable, kIsEdit,
  kIsHistory, kIsKeepValue, kIsKey, kIsMail, kIsRequired, kIsSystem, kIsVerify, kIsSearchable, kKeyOrder,
  kRootId, kUserColumnType, kUserLabel, kGrantModify, kOwnerSensible, kVisibleInNewBug, kIsTransitionLogic,
  kVisibleForGroups, kIsUnderVcs, kCanGroup, kIsVirtual, kIsMultiValue, kIsTemplate, kIsCrossSubtype,
  kIsSupportsHistory, kIsSupportsRequired, kOutSanitization, kSupportsDataHiding, kColumnCount
};

// In the order of the Column enumerators: a new column goes into both lists at the same place. A
// name left out still compiles, but it shifts the later names onto wrong columns and leaves a null
// pointer at the end.
const WCHAR* const kColumnNames[kColumnCount] = {
    u"SF_COLUMN_NAME",         u"SF_TABLE_NAME",           u"SF_COLUMN_TYPE",         u"SF_EDIT_MASK",
    u"SF_EDIT_STYLE",          u"SF_FIELD_SIZE",           u"SF_IS_ACTIVE",           u"SF_IS_TO_SUM",
    u"SF_IS_BY_CODE",          u"SF_REFERENCE_TABLE",      u"SF_REFERENCE_NAME_COLUMN", u"SF_REFERENCE_ID_COLUMN",
    u"SF_IS_CANFILTER",        u"SF_IS_CUSTOMIZABLE",      u"SF_IS_EDIT",             u"SF_IS_HISTORY",
    u"SF_IS_KEEP_VALUE",       u"SF_IS_KEY",               u"SF_IS_MAIL",             u"SF_IS_REQUIRED",
    u"SF_IS_SYSTEM",           u"SF_IS_VERIFY",            u"SF_IS_SEARCHABLE",       u"SF_KEY_ORDER",
    u"SF_ROOT_ID",             u"SF_USER_COLUMN_TYPE",     u"SF_USER_LABEL",          u"SF_GRANT_MODIFY",
    u"SF_OWNER_SENSIBLE",      u"SF_IS_VISIBLE_IN_NEW_BUG", u"SF_IS_TRANSITION_LOGIC", u"SF_IS_VISIBLE_FOR_GROUPS",
    u"SF_IS_UNDER_VCS",        u"SF_CAN_GROUP",            u"SF_IS_VIRTUAL",          u"SF_IS_MULTIVALUE",
    u"IS_TEMPLATE",            u"SF_IS_CROSS_SUBTYPE",     u"SF_IS_SUPPORTS_HISTORY", u"SF_IS_SUPPORTS_REQUIRED",
    u"SF_OUT_SANITIZATION",    u"SF_SUPPORTS_DATAHIDING",
};

HRESULT Unreadable(const WCHAR* text) { return Global::MakeError(E_INVALIDARG, text, GUID_NULL, GUID_NULL); }

// Reads the rows of one section's DATA by the positions of its column record.
class CRowReader {
 public:
  // Must be made while the record set stands on the column record, because the positions are taken
  // from the current record. After the next ReadRecord the same calls would read a field's row.
  explicit CRowReader(CFRec& columns) {
    for (int i = 0; i < kColumnCount; ++i) {
      const int at = columns.GetAttributePosition(kColumnNames[i]);
      // The column record holds 1-based positions and the row getters are called with 0-based
      // ones: a stored 3 becomes 2. A column the record does not name is kept as -1, which is
      // passed on to the getters unchanged.
      position_[i] = at < 0 ? -1 : columns.GetLongValuePos(at) - 1;
    }
  }

  const WCHAR* Text(const CFRec& row, Column column) const { return row.GetValuePos(position_[column]); }
  bool Flag(const CFRec& row, Column column) const { return row.GetBoolValuePos(position_[column]) != VARIANT_FALSE; }
  LONG Number(const CFRec& row, Column column) const { return row.GetLongValuePos(position_[column]); }

  // Starts from the initial state of a field with these names and label, then overwrites it with
  // the row's values. A new State member that is stored on the server needs its line here, or it
  // keeps its initial value after a load.
  State Read(const CFRec& row) const {
    State s = State::Initial(CBstr(Text(row, kColumnName)), CBstr(Text(row, kTableName)),
                             CBstr(Text(row, kUserLabel)), false);
    s.columnType = Text(row, kColumnType);
    s.editMask = Text(row, kEditMask);
    s.editStyle = Text(row, kEditStyle);
    s.fieldSize = Number(row, kFieldSize);
    s.isActive = Flag(row, kIsActive);
    s.isToSum = Flag(row, kIsToSum);
    s.isByCode = Flag(row, kIsByCode);
    s.referenceTable = Text(row, kReferenceTable);
    s.referenceNameColumn = Text(row, kReferenceNameColumn);
    s.referenceIdColumn = Text(row, kReferenceIdColumn);
    s.isCanFilter = Flag(row, kIsCanFilter);
    s.isCustomizable = Flag(row, kIsCustomizable);
    s.isEdit = Flag(row, kIsEdit);
    s.isHistory = Flag(row, kIsHistory);
    s.isKeepValue = Flag(row, kIsKeepValue);
    s.isKey = Flag(row, kIsKey);
    s.isMail = Flag(row, kIsMail);
    s.isRequired = Flag(row, kIsRequired);
    s.isSystem = Flag(row, kIsSystem);
    s.isVerify = Flag(row, kIsVerify);
    s.isSearchable = Flag(row, kIsSearchable);
    s.keyOrder = Number(row, kKeyOrder);
    const WCHAR* rootId = Text(row, kRootId);
    // An empty text leaves the root id cleared instead of turning it into the number 0, so a field
    // without a root stays distinct from one whose root id is 0.
    s.rootId.Clear();
    if (*rootId) s.rootId = Number(row, kRootId);
    s.userColumnType = Text(row, kUserColumnType);
    s.grantModifyMask = Text(row, kGrantModify);
    s.ownerSensibleMask = Text(row, kOwnerSensible);
    s.visibleInNewBugMask = Text(row, kVisibleInNewBug);
    s.isTransitionLogic = Flag(row, kIsTransitionLogic);
    s.visibleForGroupsMask = Text(row, kVisibleForGroups);
    s.versionControl = Flag(row, kIsUnderVcs);
    s.isCanGroup = Flag(row, kCanGroup);
    s.isVirtual = Flag(row, kIsVirtual);
    s.isMultiValue = Flag(row, kIsMultiValue);
    s.isTemplate = Flag(row, kIsTemplate);
    s.isCrossSubtype = Flag(row, kIsCrossSubtype);
    s.isSupportsHistory = Flag(row, kIsSupportsHistory);
    s.isSupportsRequired = Flag(row, kIsSupportsRequired);
    s.outputSanitizationType = Text(row, kOutSanitization);
    s.isSupportDataHiding = Flag(row, kSupportsDataHiding);
    s.isTransient = false;
    // A loaded row equals what the server has. Were the flag set, IsSectionChanged would report a
    // change right after a load and GetChangesText would write the field back.
    s.updated = false;
    return s;
  }

 private:
  int position_[kColumnCount];
};

// The reference records of the by-code request, one per reference table that is no entity type.
class CReferenceRecords {
 public:
  void AddRow(const State& s) {
    // Tested before the table is marked as seen, so an incomplete row does not keep a later
    // complete row of the same table out of the request. The row's by-code flag is not consulted.
    if (s.referenceTable.IsEmpty() || s.referenceNameColumn.IsEmpty() || s.referenceIdColumn.IsEmpty()) return;
    // The first complete row of a table decides its name and id columns. After a row for USERS,
    // one for users is dropped even when it names other columns, because the set ignores case.
    if (!seen_.insert(s.referenceTable).second) return;
    // Entity tables are left out of the request. Since the table is already marked as seen, the
    // type manager is asked once per table and not once per row.
    if (Global::GetObjectTypeManager().FindByTableName(s.referenceTable.GetString())) return;
    CFRec record;
    record.AddItem(u"SF_REFERENCE_TABLE", s.referenceTable.GetString());
    record.AddItem(u"SF_REFERENCE_NAME_COLUMN", s.referenceNameColumn.GetString());
    record.AddItem(u"SF_REFERENCE_ID_COLUMN", s.referenceIdColumn.GetString());
    request_ += record.GetRecordString();
  }
  const CBstr& Request() const { return request_; }

 private:
  std::set<CBstr, CBstrLessNoCase> seen_;
  CBstr request_;
};

// "GetByCodeValue" with the request: every failure, of the call or of reading its answer, is
// the load's error 5000.
HRESULT FetchByCodeValues(const CRemApiLinkXPtr& link, const CBstr& request,
                          std::shared_ptr<const CByCodeValues>& values) {
  // Filled apart from the caller's pointer, which changes only after the answer was read
  // completely.
  auto read = std::make_shared<CByCodeValues>();
  try {
    CComBSTR reply;
    Global::ServerCalls(link).GenericFRecCall(
        CComBSTR(u"GetByCodeValue"), CComBSTR(std::u16string_view(request.GetString(), request.GetLength())), &reply);
    const BSTR answer = reply;
    // A null reply is read as an empty text; the reader alone decides whether that is acceptable.
    if (FAILED(CByCodeValues::FromAnswer(answer ? static_cast<const WCHAR*>(answer) : u"", *read)))
      return Global::MakeKxError2(kUnexpected, u"The by-code values are not readable.", GUID_NULL, GUID_NULL);
  } catch (const _com_error& error) {
    // The server's own description goes along as the details.
    const _bstr_t description = error.Description();
    CBstr details(u"GetByCodeValue failed: ");
    // The description can be a null string, in which case the details end after the fixed prefix.
    if (static_cast<const WCHAR*>(description)) details += static_cast<const WCHAR*>(description);
    return Global::MakeKxError2(kUnexpected, details.GetString(), GUID_NULL, GUID_NULL);
  } catch (...) {
    // Whatever else is thrown during the call or the reading also becomes 5000, so callers have a
    // single error to expect.
    return Global::MakeKxError2(kUnexpected, u"GetByCodeValue failed.", GUID_NULL, GUID_NULL);
  }
  values = std::move(read);
  return S_OK;
}

}  // namespace

// The text nests two levels: the outer record carries DIGEST and DATA, and DATA is itself a record
// text whose first record names the columns and whose further records are one field each.
// Everything is built in a local snapshot, so each early return drops the partial work and leaves
// the published one alone. The section's lock is taken only for the final exchange, since the
// server is called before it.
HRESULT CCustomizationFields::ParseInto(const WCHAR* text) {
  CFRec outer(text ? text : u"");
  // ReadRecord gives a negative number for unreadable text, 0 when no record is left and 1 when it
  // stands on a record; the row loop below relies on the same three outcomes.
  const int first = outer.ReadRecord();
  if (first < 0) return Unreadable(u"The fields section text is not readable.");
  if (first == 0) return Unreadable(u"The fields section text holds no record.");
  const CBstr digest(outer.GetValue(u"DIGEST"));
  const CBstr data(outer.GetValue(u"DATA"));

  auto next = std::make_shared<CFieldsSnapshot>();
  // With empty DATA, or DATA without a record, the server is not asked and an empty snapshot is
  // published with the new digest. That is a successful load which removes the earlier fields.
  if (!data.IsEmpty()) {
    CFRec rows(data);
    int state = rows.ReadRecord();
    if (state < 0) return Unreadable(u"The fields section's rows are not readable.");
    if (state == 1) {
      const CRowReader reader(rows);
      // Link and project key are taken once, so the fields of this load and the by-code request
      // work with the same ones.
      const CRemApiLinkXPtr link = LinkCopy();
      const CBstr key = ProjectKeyCopy();
      CReferenceRecords references;
      while ((state = rows.ReadRecord()) == 1) {
        State row = reader.Read(rows);
        // One row without a name fails the whole load: names are the map keys, and a skipped row
        // would silently lose a field.
        if (row.columnName.IsEmpty() || row.tableName.IsEmpty())
          return Unreadable(u"A row of the fields section has no table or column name.");
        references.AddRow(row);
        CComPtr<CCustomizationField> field;
        // The field receives the section's lock, not one of its own. That is what lets a single
        // hold of the lock cover the values of the whole snapshot in ReadDefinitions and
        // GetChangesText.
        HRESULT hr = Global::MakeCustomizationField(link, key, row, sharedLock_, field);
        if (FAILED(hr)) return hr;
        next->tables[row.tableName][row.columnName] = field;  // a later row of one column replaces it
      }
      // The loop ends both at the last row and at a broken one. Without this test a damaged text
      // would be published as a shorter but complete-looking set of fields.
      if (state < 0) return Unreadable(u"The fields section's rows are not readable.");
      // Also without references: the server learns that the section was read.
      HRESULT hr = FetchByCodeValues(link, references.Request(), next->byCode);
      if (FAILED(hr)) return hr;
    }
  }
  // Fields and digest change under one hold of the lock, so the digest belongs to the published
  // rows. Readers that already hold the old snapshot keep it alive and finish on it.
  SectionLock lock(sectionLock_);
  snapshot_ = std::move(next);
  SetDigest(digest);
  return S_OK;
}
