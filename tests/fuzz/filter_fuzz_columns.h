// The fixed column table of the filter fuzz targets: no server, no customization. A list column,
// a text column, a number column (digits only), system and other date columns, a subject tree, a
// user column (the only group is "QA"), LN_ENTITY_TYPE ("Defect" is BUG), a column of CYCLE and
// one that cannot be filtered.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "KxAPIOLELib_fwd.h"
#include "kx/codepage.h"
#include "metadata/filter/filter_columns.h"
#include "runtime/errors/make_error.h"

namespace filter_fuzz {

struct Column {
  const char16_t* name;
  const char16_t* table;
  LONG dataType;
  const char16_t* canFilter;
  const char16_t* system;
  const char16_t* editStyle;
};

constexpr Column kColumns[] = {
    {u"BG_STATUS", u"BUG", 3, u"Y", u"N", u"ListCombo"},
    {u"BG_SUMMARY", u"BUG", 3, u"Y", u"N", u""},
    {u"BG_ESTIMATED_FIX_TIME", u"BUG", 1, u"Y", u"N", u""},
    {u"BG_DETECTION_DATE", u"BUG", 5, u"Y", u"Y", u""},
    {u"BG_CLOSING_DATE", u"BUG", 25, u"Y", u"N", u""},
    {u"BG_SUBJECT", u"BUG", 13, u"Y", u"N", u"TreeCombo"},
    {u"BG_RESPONSIBLE", u"BUG", 8, u"Y", u"N", u"UserCombo"},
    {u"LN_ENTITY_TYPE", u"LINK", 3, u"Y", u"N", u""},
    {u"CY_CYCLE", u"CYCLE", 3, u"Y", u"N", u""},
    {u"BG_DESCRIPTION", u"BUG", 4, u"N", u"N", u""},
    {u"BG_TARGET_RCYC", u"BUG", 16, u"Y", u"N", u""},
};
constexpr size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

// The entity-type columns convert a value unquoted and leave it unquoted, so a condition's logical
// text there may begin with the blank it was typed with; on every other column it begins with an
// operator, a quote or the value itself.
inline bool MayBeginWithBlank(const Column& column) {
  const std::u16string_view name = column.name;
  return name == u"LN_ENTITY_TYPE" || name == u"RC_ENTITY_TYPE";
}

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline const Column* Find(const CBstr& name) {
  for (const Column& column : kColumns) {
    if (name.CompareNoCase(column.name) == 0) return &column;
  }
  return nullptr;
}

class FixedColumns final : public IFilterColumns {
 public:
  CBstr Property(const CBstr& name, const WCHAR* property) override {
    const Column* column = Find(name);
    if (!column) return CBstr();
    const CBstr which(property);
    if (which.Compare(u"SF_TABLE_NAME") == 0) return column->table;
    if (which.Compare(u"SF_USER_LABEL") == 0) return column->name;
    if (which.Compare(u"SF_IS_CANFILTER") == 0) return column->canFilter;
    if (which.Compare(u"SF_IS_SYSTEM") == 0) return column->system;
    if (which.Compare(u"SF_EDIT_STYLE") == 0) return column->editStyle;
    if (which.Compare(u"SF_REFERENCE_TABLE") == 0) return CBstr(*column->editStyle == u'T' ? u"ALL_LISTS" : u"");
    return CBstr();
  }
  HRESULT DataType(const CBstr& name, LONG& dataType) override {
    const Column* column = Find(name);
    dataType = column ? column->dataType : 3;
    return S_OK;
  }
  HRESULT ConvertValue(const CBstr& name, CBstr& value) override {
    const Column* column = Find(name);
    if (column && column->dataType == 1) {
      for (int i = 0; i < value.GetLength(); ++i) {
        if (value.GetAt(i) < u'0' || value.GetAt(i) > u'9')
          return Global::MakeKxError(FIELD_E_VERIFIED, u"Not a number.", GUID_NULL, GUID_NULL);
      }
    }
    if (column && name.CompareNoCase(u"LN_ENTITY_TYPE") == 0 && value.CompareNoCase(u"Defect") == 0) value = u"BUG";
    return S_OK;
  }
  HRESULT UserGroupName(const CBstr& name, CBstr& storedName) override {
    if (name.CompareNoCase(u"QA") != 0)
      return Global::MakeKxError(USERSGROUP_E_NOT_FOUND, u"The specified user group does not exist.", GUID_NULL,
                                 GUID_NULL);
    storedName = u"QA";
    return S_OK;
  }
  bool IsEntityTable(const CBstr& table) override { return table.CompareNoCase(u"BUG") == 0; }
};

// The bytes as UTF-8 (invalid sequences replaced), so that seeds stay readable.
inline CBstr TextOf(const uint8_t* data, size_t size) {
  const std::u16string text = KxFromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  return CBstr(text.c_str(), static_cast<int>(text.size()));
}

}  // namespace filter_fuzz
