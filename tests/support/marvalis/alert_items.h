// The fields of one alert record as the server sends it in an entity's ALERT_DATA (type 1: a
// follow-up, 0: a traceability alert), for the tests of the alertable entities.
#pragma once

#include <string>

#include "support/server/field_record.h"

namespace kxtest {

inline FieldItems AlertItems(int id, int type, const std::string& description) {
  return {{"AT_ID", std::to_string(id)},
          {"AT_ALERT_TYPE", std::to_string(type)},
          {"AT_ALERT_STATUS", "0"},
          {"AT_DESCRIPTION", description},
          {"AT_DATE", "2024-03-05 10:00:00"}};
}

}  // namespace kxtest
