/*
 * Turns a record text into a lookup from table, name column and code to a value text, and searches
 * it in both directions. FromAnswer starts from an empty object and checks each code with ReadCode
 * before storing it. Both lookups go through CodesOf, so they agree on how a table and column are
 * found.
 */
#include "customization/by_code_values.h"

#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"

namespace {

HRESULT Unreadable(const WCHAR* text) { return Global::MakeError(E_INVALIDARG, text, GUID_NULL, GUID_NULL); }

// A code is a decimal number that fits 32 bits, an optional minus sign first.
bool ReadCode(const WCHAR* text, LONG& code) {
  if (!text || !*text) return false;
  const bool negative = *text == u'-';
  if (negative) ++text;
  if (!*text) return false;
  long long value = 0;
  for (; *text; ++text) {
    if (*text < u'0' || *text > u'9') return false;
    // The limit is tested after every digit, so a long digit string is refused before the 64-bit
    // value can overflow.
    value = value * 10 + (*text - u'0');
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  // The loop lets 2147483648 through for the sake of the minus sign: "-2147483648" is accepted,
  // "2147483648" is refused here.
  if (value > 2147483647LL) return false;
  code = static_cast<LONG>(value);
  return true;
}

}  // namespace

HRESULT CByCodeValues::FromAnswer(const WCHAR* answer, CByCodeValues& values) {
  values = CByCodeValues();
  if (!answer || !*answer) return S_OK;
  CFRec record(answer);
  int state;
  while ((state = record.ReadRecord()) == 1) {
    const int count = record.GetNumberOfAttributes();
    if (count == 0) continue;
    const CBstr table(record.GetAttributeName(0));
    const CBstr column(record.GetValuePos(0));
    Codes& codes = values.tables_[table][column];
    for (int i = 1; i < count; ++i) {
      LONG code = 0;
      if (!ReadCode(record.GetAttributeName(i), code))
        return Unreadable(u"The by-code values name a code that is no number.");
      // emplace keeps the first text when a code repeats within the same table and column, whereas
      // Add overwrites.
      codes.emplace(code, CBstr(record.GetValuePos(i)));
    }
  }
  if (state < 0) return Unreadable(u"The by-code values are not readable.");
  return S_OK;
}

void CByCodeValues::Add(const CBstr& table, const CBstr& nameColumn, LONG code, const CBstr& value) {
  tables_[table][nameColumn][code] = value;
}

// Null names are looked up as empty text. The pointer refers into tables_, so it must not outlive
// that entry.
const CByCodeValues::Codes* CByCodeValues::CodesOf(const WCHAR* table, const WCHAR* nameColumn) const {
  auto columns = tables_.find(CBstr(table ? table : u""));
  if (columns == tables_.end()) return nullptr;
  auto codes = columns->second.find(CBstr(nameColumn ? nameColumn : u""));
  return codes == columns->second.end() ? nullptr : &codes->second;
}

bool CByCodeValues::CodeToValue(const WCHAR* table, const WCHAR* nameColumn, LONG code, CBstr& value) const {
  const Codes* codes = CodesOf(table, nameColumn);
  if (!codes) return false;
  auto entry = codes->find(code);
  if (entry == codes->end()) return false;
  value = entry->second;
  return true;
}

bool CByCodeValues::ValueToCode(const WCHAR* table, const WCHAR* nameColumn, const WCHAR* value, LONG& code) const {
  const Codes* codes = CodesOf(table, nameColumn);
  if (!codes) return false;
  const CBstr wanted(value ? value : u"");
  // The map runs in ascending code order: if codes 3 and 7 share the text, 3 is answered.
  for (const auto& entry : *codes) {
    if (entry.second.Compare(wanted) == 0) {
      code = entry.first;
      return true;
    }
  }
  return false;
}
