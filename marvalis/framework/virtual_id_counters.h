// The temporary ids of new (virtual) entities: per entity type code -10 for the first, then -11,
// -12 and so on. The process holds one set of counters (Global::VirtualIdCounters) shared by every
// entity; a test makes its own fresh set.
#pragma once

#include <map>
#include <cstdint>
#include <mutex>

#include "kx/types.h"

class CVirtualIdCounters {
 public:
  CVirtualIdCounters() = default;
  CVirtualIdCounters(const CVirtualIdCounters&) = delete;
  CVirtualIdCounters& operator=(const CVirtualIdCounters&) = delete;

  // The next id of the type; taking it and storing the following one are one step, so two
  // threads never get the same id. Throws CGenException (KxOLE_INTERNAL) once the type has used
  // every negative 32-bit id from -10 down (the ids never wrap to positive ones).
  LONG Next(LONG typeCode);

 private:
  std::mutex lock_;
  // Wider than an id, so that the value after the last id is still held; a type without an entry
  // starts at the first id.
  std::map<LONG, int64_t> next_;
};

namespace Global {
// The process's counters; made on first use and kept until the process ends.
CVirtualIdCounters& VirtualIdCounters();
}  // namespace Global
