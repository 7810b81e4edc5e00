/*
 * Serves a typed read's questions about a field from one of two sources, chosen when FieldFacts is
 * constructed. A field without handlers is answered from a ResolvedField, which Resolved fills on
 * first use and keeps under lock_. Otherwise each Get goes through GetFieldProperty, and the data
 * type is worked out from such answers.
 */
#include "metadata/system_fields_facts.h"

#include <iterator>

#include "metadata_system_fields.h"  // ISystemFieldsExtension, released with the handler list

namespace {

// The property names of the facts, in the order of CSystemFields::Fact.
const WCHAR* const kFactProperties[] = {
    u"SF_COLUMN_NAME", u"SF_REFERENCE_TABLE", u"SF_REFERENCE_NAME_COLUMN", u"SF_ROOT_ID",   u"SF_IS_BY_CODE",
    u"SF_COLUMN_TYPE", u"SF_USER_COLUMN_TYPE", u"SF_EDIT_STYLE",           u"SF_IS_MULTIVALUE",
    u"SF_IS_VERIFY",   u"SF_TABLE_NAME",      u"SF_FIELD_SIZE",
};

}  // namespace

CSystemFields::FieldFacts::FieldFacts(CSystemFields& fields, const CBstr& field)
    : fields_(fields), field_(field), resolved_(nullptr) {
  if (!field.IsEmpty() && fields.HandlersOfField(field).empty()) resolved_ = &fields.Resolved(field);
}

CBstr CSystemFields::FieldFacts::Get(Fact fact) const {
  const int index = static_cast<int>(fact);
  return resolved_ ? resolved_->values[index] : fields_.GetFieldProperty(field_, kFactProperties[index]);
}

LONG CSystemFields::FieldFacts::DataType() const {
  return resolved_ ? resolved_->dataType : fields_.DataTypeOf(field_, *this);
}

const CSystemFields::ResolvedField& CSystemFields::Resolved(const CBstr& field) {
  static_assert(std::size(kFactProperties) == static_cast<size_t>(Fact::Count));
  Guard guard(lock_);
  auto found = resolved_.find(field);
  if (found != resolved_.end()) return *found->second;
  auto made = std::make_unique<ResolvedField>();
  for (int index = 0; index < static_cast<int>(Fact::Count); ++index)
    made->values[index] = GetStoredFieldProperty(field, kFactProperties[index]);
  // The facts handed over here read the entry still being filled, so they answer without asking an
  // extension handler while lock_ is held.
  made->dataType = DataTypeOf(field, FieldFacts(*this, field, made.get()));
  // The entry sits behind a unique_ptr, so the returned reference stays good when later inserts
  // rehash the map.
  return *resolved_.emplace(field, std::move(made)).first->second;
}
