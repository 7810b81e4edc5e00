// Feeds arbitrary bytes to CUnzipper::Extract as an archive file, unpacked into a fresh folder.
// Extraction must never crash or hang, may fail only with the exceptions it documents (an error
// number, a Windows error code, CZipPathError), must write nothing beside its target folder, and
// must write nothing at all when it refuses a name.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_input_file.h"
#include "kx/files.h"
#include "runtime/zip/entry_names.h"
#include "runtime/zip/unzipper.h"

namespace {

// A host folder made once per process that holds only the target folder; removed at exit. The
// name lives on the heap, so that the exit handler never meets it destroyed.
const std::string& WorkFolder() {
  static const std::string* folder = [] {
    const char* temp = std::getenv("TMPDIR");
    auto* made = new std::string(std::string(temp && *temp ? temp : "/tmp") + "/kxzip-fuzz-work-XXXXXX");
    if (!mkdtemp(made->data())) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(WorkFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& input = kx_fuzz::WriteInputFile("kxzip-fuzz", data, size);
  const std::string target = WorkFolder() + "/target";
  std::filesystem::create_directory(target);
  try {
    CUnzipper(KxWindowsPath(target)).Extract(KxWindowsPath(input));
  } catch (int) {
  } catch (DWORD) {
  } catch (const CZipPathError&) {
    // An archive cannot make links, so every refusal comes from the check of all names that
    // precedes any writing.
    if (!std::filesystem::is_empty(target)) std::abort();
  }
  for (const auto& entry : std::filesystem::directory_iterator(WorkFolder()))
    if (entry.path().filename() != "target") std::abort();
  std::error_code ignored;
  std::filesystem::remove_all(target, ignored);
  return 0;
}
