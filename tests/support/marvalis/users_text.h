// Section texts of the users section for tests: DIGEST and a DATA of a column record (each column
// naming the row item that carries it) and rows whose items have other names, so that reading a
// row by column name alone would fail.
#pragma once

#include <string>
#include <vector>

#include "support/cfrec_items.h"

namespace kxtest {

struct UserRow {
  std::u16string name{}, group = u"0", email{}, active = u"Y", fullName{}, address{}, phone{}, domainAuth{}, expiration{};
};

inline std::u16string UsersSectionText(const std::u16string& digest, const std::vector<UserRow>& rows) {
  std::u16string data = kx::test::WriteWithCFRec({{u"US_USERNAME", u"u1"},
                                                  {u"US_ADDRESS", u"u2"},
                                                  {u"US_MAIL_ADDRESS", u"u3"},
                                                  {u"US_FULLNAME", u"u4"},
                                                  {u"US_PHONE", u"u5"},
                                                  {u"US_DOM_AUTH", u"u6"},
                                                  {u"US_GROUP", u"u7"},
                                                  {u"US_IS_ACTIVE", u"u8"},
                                                  {u"US_EXPIRATION_DATE", u"u9"}});
  for (const UserRow& row : rows) {
    data += kx::test::WriteWithCFRec({{u"u9", row.expiration},
                                      {u"u8", row.active},
                                      {u"u7", row.group},
                                      {u"u6", row.domainAuth},
                                      {u"u5", row.phone},
                                      {u"u4", row.fullName},
                                      {u"u3", row.email},
                                      {u"u2", row.address},
                                      {u"u1", row.name}});
  }
  return kx::test::WriteWithCFRec({{u"DIGEST", digest}, {u"DATA", data}});
}

}  // namespace kxtest
