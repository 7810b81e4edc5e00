// The converters of condition values: the standard one (the field value check) and the four date
// converters of the filters' date-conversion members. Each is one stateless instance for the
// whole process.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class IFilterColumns;

class IFilterValueConverter {
 public:
  virtual ~IFilterValueConverter() = default;
  // Converts value in place; column is empty for the by-type conversions. A refusal is answered
  // with its error information.
  virtual HRESULT Convert(const CBstr& column, CBstr& value, IFilterColumns& columns) const = 0;
};

// The field value check (IFilterColumns::ConvertValue).
const IFilterValueConverter& StandardConverter();
// A visual date (date-time) read as a date and written in the server's form: unpadded for a column
// whose SF_IS_SYSTEM is "Y", padded otherwise and without a column.
const IFilterValueConverter& VisualToLogicalDateConverter();
const IFilterValueConverter& VisualToLogicalDateTimeConverter();
// A server date (date-time) written in the user's locale. A text that is no date: 1341.
const IFilterValueConverter& LogicalToVisualDateConverter();
const IFilterValueConverter& LogicalToVisualDateTimeConverter();
