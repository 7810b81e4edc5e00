// The column tables of the keyed sections: for each column of a section's rows the member of the
// item's data it fills and how its text reads and writes. One table drives the row load and the
// item's record of the changes text, in its order.
#pragma once

#include <cmath>

#include "customization/section_text.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"
#include "runtime/strings/string_helpers.h"

enum class ColumnKind {
  kText,       // as it stands
  kDecimal,    // a 32-bit number in decimal
  kFlag,       // read: TRUE when the text begins with 'Y' or 'y'; written "Y" or "N"
  kExactFlag,  // read: TRUE only for exactly "Y"; written "Y" or "N"
  kTruncated,  // a double read and written as a whole number (the fraction dropped, toward zero)
};

template <class Data>
struct SectionColumn {
  const WCHAR* column;
  ColumnKind kind;
  CBstr Data::*text = nullptr;
  LONG Data::*number = nullptr;
  bool Data::*flag = nullptr;
  double Data::*real = nullptr;
};

template <class Data>
constexpr SectionColumn<Data> TextColumn(const WCHAR* column, CBstr Data::*member) {
  return {column, ColumnKind::kText, member, nullptr, nullptr, nullptr};
}
template <class Data>
constexpr SectionColumn<Data> DecimalColumn(const WCHAR* column, LONG Data::*member) {
  return {column, ColumnKind::kDecimal, nullptr, member, nullptr, nullptr};
}
template <class Data>
constexpr SectionColumn<Data> FlagColumn(const WCHAR* column, bool Data::*member, bool exact = false) {
  return {column, exact ? ColumnKind::kExactFlag : ColumnKind::kFlag, nullptr, nullptr, member, nullptr};
}
template <class Data>
constexpr SectionColumn<Data> TruncatedColumn(const WCHAR* column, double Data::*member) {
  return {column, ColumnKind::kTruncated, nullptr, nullptr, nullptr, member};
}

// A double as the whole number the server stores.
inline LONG TruncatedValue(double value) {
  if (!std::isfinite(value)) return 0;
  const double whole = std::trunc(value);
  if (whole > 2147483647.0) return 2147483647;
  if (whole < -2147483648.0) return static_cast<LONG>(-2147483647 - 1);
  return static_cast<LONG>(whole);
}

// Fills data from a row through the text's column record.
template <class Data, size_t N>
void ReadColumns(const SectionColumn<Data> (&columns)[N], const CSectionText& text, const CSectionRecord& row,
                 Data& data) {
  for (const SectionColumn<Data>& c : columns) {
    const WCHAR* value = text.NamedText(row, c.column);
    switch (c.kind) {
      case ColumnKind::kText: data.*c.text = value; break;
      case ColumnKind::kDecimal: data.*c.number = NAuxiliary::StringToLong(value); break;
      case ColumnKind::kFlag: data.*c.flag = Global::IsFlagSet(value); break;
      case ColumnKind::kExactFlag: data.*c.flag = value[0] == u'Y' && value[1] == 0; break;
      case ColumnKind::kTruncated: data.*c.real = static_cast<double>(NAuxiliary::StringToLong(value)); break;
    }
  }
}

// Adds the columns of data to the record being written.
template <class Data, size_t N>
void WriteColumns(const SectionColumn<Data> (&columns)[N], const Data& data, CChangesTextWriter& changes) {
  for (const SectionColumn<Data>& c : columns) {
    switch (c.kind) {
      case ColumnKind::kText: changes.Add(c.column, (data.*c.text).GetString()); break;
      case ColumnKind::kDecimal: changes.AddLong(c.column, data.*c.number); break;
      case ColumnKind::kFlag:
      case ColumnKind::kExactFlag: changes.AddFlag(c.column, data.*c.flag); break;
      case ColumnKind::kTruncated: changes.AddLong(c.column, TruncatedValue(data.*c.real)); break;
    }
  }
}

// "Deleted", "Updated" and "New" = "Y" for each flag set.
inline void WriteMarks(bool deleted, bool updated, bool isNew, CChangesTextWriter& changes) {
  if (deleted) changes.Add(u"Deleted", u"Y");
  if (updated) changes.Add(u"Updated", u"Y");
  if (isNew) changes.Add(u"New", u"Y");
}
