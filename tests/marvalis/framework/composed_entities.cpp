/*
 * Builds the default test type on first use and keeps it, since data objects are given its
 * address.
 */
#include "composed_entities.h"

namespace kxtest {

const CObjectTypeInfo& ExtensibleTestData::DefaultType() {
  static const CObjectTypeInfo type(120, u"TEST_EXTENSIBLE", u"", 30, 3, GUID_NULL, u"TX_ID", u"", 2, u"", false);
  return type;
}

}  // namespace kxtest
