// CSystemFields::FieldFacts: what one typed read asks about its field. Without an extension
// handler of the field the answers come from the field's resolved values, made once; with one
// they are asked one by one through GetFieldProperty, so that the handlers see every question in
// the order they always did. Whether handlers take part is decided once per read.
#pragma once

#include "metadata/system_fields.h"

class CSystemFields::FieldFacts {
 public:
  FieldFacts(CSystemFields& fields, const CBstr& field);
  // Over resolved values (while they are made: their data type is not read).
  FieldFacts(CSystemFields& fields, const CBstr& field, const ResolvedField* resolved)
      : fields_(fields), field_(field), resolved_(resolved) {}

  CBstr Get(Fact fact) const;
  // The field's data type; -1 for a column type that is none of the known ones.
  LONG DataType() const;

 private:
  CSystemFields& fields_;
  const CBstr& field_;
  const ResolvedField* resolved_;
};
