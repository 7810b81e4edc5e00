// CSystemFields: field-name lists from selections, the field-object list of a table and the
// per-table required and root-id maps, each with its cache.
#include <algorithm>

#include "kx/text.h"
#include "metadata/system_fields.h"
#include "metadata/system_fields_text.h"
#include "metadata_system_fields.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"

namespace {

// One condition of a selection group: the column's index (-1 when the column is unknown), the
// expected value without its "!", and whether "!" negates it.
struct Condition {
  int column;
  CBstr expected;
  bool negated;
};

// Compares without regard to case. An empty stored value equals only an empty expected one, so
// {SF_IS_SYSTEM: !Y} also selects a field whose SF_IS_SYSTEM is empty: equal is false and the
// negation turns it to true. The column must be known; SelectFields tests that before it calls.
bool Matches(const CSystemFields::CSysField& definition, const Condition& condition) {
  const CBstr& stored = definition.Value(condition.column);
  const bool equal =
      stored.IsEmpty() ? condition.expected.IsEmpty() : lstrcmpiW(stored, condition.expected) == 0;
  return condition.negated ? !equal : equal;
}

}  // namespace

// ---- Field-name lists ----

bool CSystemFields::SelectFields(const CBstr& selection, CBstrList& names) const {
  // Conditions inside a record are joined by "and", the records by "or". The text is parsed once
  // into groups, so column names are resolved to indexes before the loop over the definitions.
  std::vector<std::vector<Condition>> groups;
  CFRec reader(selection);
  int read;
  while ((read = reader.ReadRecord()) == 1) {
    std::vector<Condition> group;
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i) {
      CBstr expected(reader.GetValuePos(i));
      // A "!" alone leaves an empty expected value, so the condition then holds for the fields
      // whose column is not empty.
      const bool negated = expected.GetLength() > 0 && expected.GetAt(0) == u'!';
      if (negated) expected = expected.Mid(1);
      group.push_back({ColumnIndex(CBstr(reader.GetAttributeName(i))), expected, negated});
    }
    groups.push_back(std::move(group));
  }
  // A malformed text selects nothing rather than everything.
  if (read < 0) return false;

  // Only a text without records selects every field. A record without conditions still adds an
  // empty group, which makes groups non-empty and selects nothing by itself.
  const bool everyField = groups.empty();
  for (const RefPtr<CSysField>& definition : definitions_) {
    bool selected = everyField;
    for (const std::vector<Condition>& group : groups) {
      // A group without conditions, or with a condition on an unknown column, matches nothing.
      if (group.empty()) continue;
      selected = std::all_of(group.begin(), group.end(), [&](const Condition& condition) {
        return condition.column >= 0 && Matches(*definition, condition);
      });
      // Stops at the first group that matches; the next group would otherwise overwrite selected.
      // It also keeps a definition that fits several groups from being listed twice.
      if (selected) break;
    }
    // Names are appended in the order of the definitions, not of the records, and what the list
    // held before stays in front. GetFieldList relies on this to keep names already in its list
    // after the first handler call.
    if (selected) names.push_back(definition->Value(0));
  }
  return true;
}

// Answers from the cache, or else runs the extension handlers around SelectFields: phase 0 may
// change the selection or end the work, phase 1 sees the names found. The cache key is the
// caller's own selection, not the text a handler made of it, so the same question finds its entry
// again. Failures are not cached.
HRESULT CSystemFields::GetFieldList(const CBstr& selection, CBstrList& names) {
  {
    Guard guard(lock_);
    auto cached = fieldListCache_.find(selection);
    if (cached != fieldListCache_.end()) {
      names = cached->second;
      return S_OK;
    }
  }

  // The lock is released by now, so handlers and the selection run without it. Two threads may
  // therefore build the same list at once, which the emplace at the end settles.
  const Handlers handlers = AllHandlers();
  CBstr workSelection(selection);
  CBstrList found;
  LONG code = kExtensionFlowContinue;
  HRESULT hr = CallHandlerForGetFieldList(handlers, 0, workSelection, found, code);
  // A handler that answers with break-and-return replaces the built-in selection: found is taken
  // as it stands, phase 1 is skipped, and the list is cached like any other.
  if (SUCCEEDED(hr) && code != kExtensionFlowBreakAndReturn) {
    if (!SelectFields(workSelection, found))
      return MakeKxErrorText(KxOLE_INVALID_PARAM, u"The field selection is not a valid record text.");
    names = found;
    // Phase 1 starts from a fresh flow code, not from what phase 0 left.
    code = kExtensionFlowContinue;
    hr = CallHandlerForGetFieldList(handlers, 1, workSelection, found, code);
  }
  if (FAILED(hr)) return Global::MakeError(hr, u"An extension handler failed to give the field list.", GUID_NULL, GUID_NULL);

  Guard guard(lock_);
  // When another thread filled the entry meanwhile, its list is the answer.
  names = fieldListCache_.emplace(selection, found).first->second;
  return S_OK;
}

// ---- The field-object list of a table ----

namespace {

struct SelectionRow {
  const WCHAR* table;
  // Records after the first, "|" between records, "," between conditions; a table name alone
  // stands for {SF_TABLE_NAME: table}; "COLUMN=VALUE" is one condition.
  const WCHAR* records;
  // Handed to every field object that MakeFieldsList creates for the table.
  bool relatedFields;
};

// Rows hold only what is added to the table's own record. RUN thus ends up with four records: its
// own, then one each for TS_NAME, CY_CYCLE and TSC_NAME. Since conditions in a record are joined
// by "and", each further SF_COLUMN_NAME=! entry takes out one more column.
const SelectionRow kSelectionRows[] = {
    {u"TESTCYCL",
     u"SF_TABLE_NAME=TEST,SF_IS_SYSTEM=Y,SF_IS_VIRTUAL=N,SF_COLUMN_NAME=!TS_TEST_ID,SF_COLUMN_NAME=!TS_ATTACHMENT,"
     u"SF_COLUMN_NAME=!TS_TEST_VER_STAMP"
     u"|SF_TABLE_NAME=TEST,SF_IS_SYSTEM=N,SF_IS_ACTIVE=Y"
     u"|SF_TABLE_NAME=TEST,SF_IS_SYSTEM=N,SF_IS_ACTIVE=N"
     u"|SF_TABLE_NAME=TEST_CONFIGS,SF_IS_VIRTUAL=N"
     u"|SF_TABLE_NAME=CYCLE,SF_IS_ACTIVE=Y,SF_IS_VIRTUAL=N",
     true},
    {u"KESSA_MILESTONE_SCOPEITEM",
     u"SF_TABLE_NAME=KESSA_SCOPE_ITEM,SF_IS_SYSTEM=Y,SF_IS_ACTIVE=Y,SF_IS_VIRTUAL=N,SF_COLUMN_NAME=!SCI_DESCRIPTION"
     u"|SF_TABLE_NAME=KESSA_SCOPE_ITEM,SF_IS_SYSTEM=N,SF_IS_ACTIVE=Y,SF_IS_VIRTUAL=N",
     true},
    {u"KESSA_KPI_MILESTONE_SCOPEITEM",
     u"SF_TABLE_NAME=KESSA_KPIS,SF_IS_SYSTEM=Y,SF_IS_ACTIVE=Y,SF_IS_VIRTUAL=N"
     u"|SF_TABLE_NAME=KESSA_KPIS,SF_IS_SYSTEM=N,SF_IS_ACTIVE=Y,SF_IS_VIRTUAL=N",
     true},
    {u"EXECUTION_V", u"SF_TABLE_NAME=TEST|SF_TABLE_NAME=TESTCYCL", false},
    {u"BUG_LINK",
     u"SF_TABLE_NAME=BUG,SF_IS_SYSTEM=Y,SF_IS_VIRTUAL=N,SF_COLUMN_NAME=!BG_BUG_ID,SF_COLUMN_NAME=!BG_ATTACHMENT,"
     u"SF_COLUMN_NAME=!BG_BUG_VER_STAMP"
     u"|SF_TABLE_NAME=BUG,SF_IS_SYSTEM=N,SF_IS_ACTIVE=Y",
     true},
    {u"REQ_COVERAGE_TYPE", nullptr, true},
    {u"REQ_TRACE", nullptr, true},
    {u"BPM_LINKS", nullptr, true},
    {u"TEST_COVERAGE_TYPE", nullptr, true},
    {u"REQ_COVER", nullptr, true},
    {u"CONFIGURATION_COVERAGE", u"SF_TABLE_NAME=TEST_CONFIGS,SF_IS_VIRTUAL=N", false},
    {u"CRITERION_COVERAGE", u"SF_TABLE_NAME=TEST_CRITERIA", false},
    {u"RUN",
     u"SF_TABLE_NAME=TEST,SF_COLUMN_NAME=TS_NAME|SF_TABLE_NAME=CYCLE,SF_COLUMN_NAME=CY_CYCLE"
     u"|SF_TABLE_NAME=TEST_CONFIGS,SF_COLUMN_NAME=TSC_NAME",
     true},
};

const WCHAR kRequirementRecords[] =
    u"SF_TABLE_NAME=REQ,SF_IS_SYSTEM=Y,SF_IS_VIRTUAL=N,SF_COLUMN_NAME=!RQ_ATTACHMENT,"
    u"SF_COLUMN_NAME=!RQ_HAS_RICH_CONTENT,SF_COLUMN_NAME=!RQ_REQ_VER_STAMP"
    u"|SF_TABLE_NAME=REQ,SF_IS_SYSTEM=N,SF_IS_ACTIVE=Y";
const WCHAR kTestRecords[] =
    u"SF_TABLE_NAME=TEST,SF_IS_SYSTEM=Y,SF_IS_VIRTUAL=N,SF_COLUMN_NAME=!TS_ATTACHMENT,"
    u"SF_COLUMN_NAME=!TS_TEST_VER_STAMP"
    u"|SF_TABLE_NAME=TEST,SF_IS_SYSTEM=N,SF_IS_ACTIVE=Y";

// A row without records shares one of the two texts above. A row that is added with nullptr gets
// the requirement records unless its table is named here.
const WCHAR* RecordsOf(const SelectionRow& row) {
  if (row.records) return row.records;
  const CBstr table(row.table);
  return (table.Compare(u"TEST_COVERAGE_TYPE") == 0 || table.Compare(u"REQ_COVER") == 0) ? kTestRecords : kRequirementRecords;
}

// The pieces of text between separators, all kept.
std::vector<CBstr> Pieces(const CBstr& text, WCHAR separator) {
  std::vector<CBstr> pieces;
  int start = 0;
  // "A|B" gives "A" from 0 to the separator at 1, then "B" from 2 to the end. An empty text gives
  // one empty piece, not none.
  for (;;) {
    const int end = text.Find(separator, start);
    if (end < 0) {
      pieces.push_back(text.Mid(start));
      return pieces;
    }
    pieces.push_back(text.Mid(start, end - start));
    start = end + 1;
  }
}

// Writes the records of the compact form after the ones already written.
void WriteRecords(const CBstr& records, CFRec& out) {
  for (const CBstr& record : Pieces(records, u'|')) {
    for (const CBstr& condition : Pieces(record, u',')) {
      // Splits at the first "=", and a "!" stays at the front of the value, where SelectFields
      // looks for it. Every piece needs an "=", as all the compact texts above have.
      const int equals = condition.Find(u'=');
      out.AddItem(condition.Left(equals), condition.Mid(equals + 1));
    }
    out.WriteRecord();
  }
}

// The table the first record selects: a link or coverage table shows the fields of its base.
CBstr FirstTableOf(const CBstr& table) {
  // Only the first record uses this name. The row is still looked up by the table asked for, so
  // REQ_COVERAGE_TYPE and REQ_COVER both start with REQ_COVER but go on with requirement and test
  // records respectively.
  if (table.Compare(u"BUG_LINK") == 0) return CBstr(u"LINK");
  if (table.Compare(u"REQ_COVERAGE_TYPE") == 0 || table.Compare(u"TEST_COVERAGE_TYPE") == 0) return CBstr(u"REQ_COVER");
  if (table.Compare(u"BPM_LINK") == 0) return CBstr(u"BPM_LINKS");
  return table;
}

}  // namespace

// Builds the record text that GetFieldList takes. CONFIGURATION_COVERAGE gives two records, its
// own table and the non-virtual fields of TEST_CONFIGS, with relatedFields false. A table without
// a row gives the one record of its own fields, also with false. The flag pointer may be null.
CBstr CSystemFields::BuildFieldListSelection(const CBstr& table, bool* relatedFields) {
  CFRec out;
  out.AddItem(u"SF_TABLE_NAME", FirstTableOf(table));
  out.WriteRecord();
  bool related = false;
  for (const SelectionRow& row : kSelectionRows) {
    if (table.Compare(row.table) != 0) continue;
    WriteRecords(CBstr(RecordsOf(row)), out);
    related = row.relatedFields;
    break;
  }
  if (relatedFields) *relatedFields = related;
  return CBstr(out.Buffer());
}

// ---- Per-table maps ----

namespace {

// Selects the table's own fields only, without the rows above. Both maps below pass this same text
// to GetFieldList, so they share one cached name list per table.
CBstr TableSelection(const CBstr& table) {
  CFRec out;
  out.AddItem(u"SF_TABLE_NAME", table);
  out.WriteRecord();
  return CBstr(out.Buffer());
}

}  // namespace

// Holds one entry for each field of the table, required or not, so a missing key means that the
// field is not in the table's list. The lock is given up before GetFieldList, which takes it
// itself and may run extension handlers.
void CSystemFields::GetRequiredFieldsMap(const CBstr& table, RequiredFieldsMap& map) {
  {
    Guard guard(lock_);
    auto cached = requiredCache_.find(table);
    if (cached != requiredCache_.end()) {
      map = cached->second;
      return;
    }
  }
  CBstrList names;
  RequiredFieldsMap made;
  if (FAILED(GetFieldList(TableSelection(table), names))) {
    map.clear();  // nothing is cached: the next call asks again
    return;
  }
  // Only "Y", in either case, counts as required; an empty or other value gives false.
  for (const CBstr& name : names) made[name] = lstrcmpiW(GetFieldProperty(name, u"SF_IS_REQUIRED"), u"Y") == 0;
  Guard guard(lock_);
  map = requiredCache_.emplace(table, made).first->second;
}

// Works like GetRequiredFieldsMap, but keeps the SF_ROOT_ID text unconverted. A field whose root
// id is empty still has its entry.
void CSystemFields::GetRootIdsMap(const CBstr& table, RootIdsMap& map) {
  {
    Guard guard(lock_);
    auto cached = rootIdsCache_.find(table);
    if (cached != rootIdsCache_.end()) {
      map = cached->second;
      return;
    }
  }
  CBstrList names;
  RootIdsMap made;
  if (FAILED(GetFieldList(TableSelection(table), names))) {
    map.clear();  // nothing is cached: the next call asks again
    return;
  }
  for (const CBstr& name : names) made[name] = GetFieldProperty(name, u"SF_ROOT_ID");
  Guard guard(lock_);
  map = rootIdsCache_.emplace(table, made).first->second;
}
