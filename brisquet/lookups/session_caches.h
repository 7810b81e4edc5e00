// The session caches of the flat API (module state) and their clean-up, and the test-to-client-
// folder list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Empties TestsCache, TestSetIds, CreatedRuns, the attachment-path cache, TestClientPaths and the GUI
// age table, frees the current run after posting its held steps (a failing post is written to the
// log of exported calls with LogError and the run dropped all the same) and empties ListCursor. A
// failure of one step does not keep the later ones from running.
void ClearApiCaches() noexcept;
// Refreshes TestFactory.Item(key) of each TestsCache entry in order under the cache's lock (a
// failure ends the walk), then empties the cache.
void CleanUpTestsCache() noexcept;

// TestClientPaths: "<test key>=<client folder>". Nothing happens while the list does not exist.
void PutTestClientPath(int32_t testKey, std::u16string_view folder);
std::u16string GetTestClientPath(int32_t testKey);
// The key of the first entry whose folder equals `path` (case ignored; entries whose name is no
// number skipped); -1 when none.
int32_t FindTestByClientPath(std::u16string_view path);
