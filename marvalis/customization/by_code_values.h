// The code-to-value tables of the by-code fields: per reference table and reference name column
// (both without regard to case), the value text of each 32-bit code. Filled from the answer of
// "GetByCodeValue", never changed afterwards.
#pragma once

#include <map>

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CByCodeValues {
 public:
  // Reads the answer of "GetByCodeValue": each record is one table, its first item's name the
  // reference table and its value the reference name column, every further item a code (its
  // name, a decimal number) and its value text. E_INVALIDARG, with error information, for an
  // unreadable answer or a code that is no number.
  [[nodiscard]] static HRESULT FromAnswer(const WCHAR* answer, CByCodeValues& values);

  void Add(const CBstr& table, const CBstr& nameColumn, LONG code, const CBstr& value);
  // False when the table, the column or the code has no entry.
  bool CodeToValue(const WCHAR* table, const WCHAR* nameColumn, LONG code, CBstr& value) const;
  // The code of the first entry (in code order) whose value equals the text case-sensitively.
  bool ValueToCode(const WCHAR* table, const WCHAR* nameColumn, const WCHAR* value, LONG& code) const;
  bool Empty() const { return tables_.empty(); }

 private:
  typedef std::map<LONG, CBstr> Codes;
  typedef std::map<CBstr, Codes, CBstrLessNoCase> Columns;
  const Codes* CodesOf(const WCHAR* table, const WCHAR* nameColumn) const;

  std::map<CBstr, Columns, CBstrLessNoCase> tables_;
};
