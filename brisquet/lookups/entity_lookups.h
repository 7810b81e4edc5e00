// Look-ups on entities: a run's client folder, an entity's attachments, the virtual-user folder of
// a load test, and the current user's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/comutil.h"

// The client folder of a run's results: the test's client folder and the part of the run's RN_PATH
// below the test's server path; empty when the run path does not lie below it. Failures reach the
// caller.
void GetRunClientFolder(const _variant_t& run, int32_t testKey, std::u16string& folder);
// The attachment factory of the entity of `table` ("bug", "req", "test", "all_lists", "run",
// "testcycl"; case ignored) with `key`; empty for another table or a key that is no non-negative
// integer ("<test set>~<instance>" for "testcycl").
void GetEntityAttachments(std::u16string_view table, std::u16string_view key, _variant_t& collection);
// For a test of type "Morne-XP-TEST" (case ignored): the path becomes "<path>\vuser<ID>", which must
// exist (else a failure with the translated message). Other tests leave the path.
void VirtualUserFolder(const _variant_t& test, std::u16string& path);
// For such a test: the path without a trailing backslash and without its first "vuser<ID>".
void RemoveVirtualUserFolder(const _variant_t& test, std::u16string& path);
// The user of the connection (the old-server back end's in old-server mode); empty without one.
void GetCurrentUserName(std::u16string& name);
