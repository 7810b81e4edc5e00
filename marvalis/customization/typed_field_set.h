// The typed fields of a requirement type or a subtype, by column name, and the fields stamp that
// ties them to the state of the customization fields. The owner's lock guards the maps; the
// functions here that ask the fields are called outside it, on copies.
#pragma once

#include <map>
#include <set>
#include <string_view>

#include "customization/typed_field.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

struct IList;

// Texts ordered by their characters, letter case included (column names, subtype and attribute ids).
struct CTextLess {
  bool operator()(const CBstr& a, const CBstr& b) const {
    return std::u16string_view(a.GetString() ? a.GetString() : u"") <
           std::u16string_view(b.GetString() ? b.GetString() : u"");
  }
};

typedef std::map<CBstr, CComPtr<CCustomizationTypedField>, CTextLess> TypedFieldMap;
typedef std::set<CBstr, CTextLess> ColumnSet;

namespace Global {

// The stamp of a type whose fields were never tied to the customization fields.
constexpr const WCHAR* kNoFieldsStamp = u"@$@";

// Reads a "TypedFields" text (its first record names the columns, every further record is one
// typed field) into new typed fields, keyed by column name. The reader's or a field's failure is
// returned; fields is then empty.
[[nodiscard]] HRESULT LoadTypedFields(const CRemApiLinkXPtr& link, const CBstr& projectKey, const WCHAR* text,
                                      TypedFieldMap& fields);

// A new list of the typed fields (ICustomizationTypedField) in column-name order.
[[nodiscard]] HRESULT TypedFieldList(const TypedFieldMap& fields, IList** list);

// The typed field of a column (letter case counts), one reference for the caller; error 5100 "The
// specified field does not exist." when the map has none.
[[nodiscard]] HRESULT FindTypedField(const TypedFieldMap& fields, const WCHAR* column, ICustomizationTypedField** field);

// The customization fields' current stamp; "@$@" when the project has none.
CBstr CurrentFieldsStamp(const CBstr& projectKey);

// The stamp check: when kept is not "@$@" and the current stamp differs from it (case-sensitive),
// every typed field looks its customization field up again and fresh is set to the new stamp
// (S_OK); otherwise fresh stays empty. The first failure is returned.
[[nodiscard]] HRESULT RefreshTypedFields(const CBstr& projectKey, const CBstr& kept, const TypedFieldMap& fields,
                                         CBstr& fresh);

}  // namespace Global
