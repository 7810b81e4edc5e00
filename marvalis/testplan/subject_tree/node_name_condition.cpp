#include "testplan/subject_tree/node_name_condition.h"

#include "metadata/filter/base_filter.h"

namespace Global {

CBstr SubjectNameCondition(const CBstr& name) {
  // QuoteIfNeeded leaves a name without blanks, quotes, backslashes or comparison characters as it
  // is (it then starts with no double quote): such a name has nothing to escape and only needs the
  // quotes around it.
  CBstr quoted = CBaseFilter::QuoteIfNeeded(name);
  if (!quoted.IsEmpty() && quoted.GetAt(0) == u'"') return quoted;
  CBstr enclosed(u"\"");
  enclosed += name;
  enclosed += u'"';
  return enclosed;
}

}  // namespace Global
