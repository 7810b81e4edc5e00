// The name constants as a client sees them: loaded with the library and found by their plain
// names as data symbols. This program does not link the object model, so every constant it
// finds comes from the shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/types.h"
#include "support/build_file.h"

namespace {

const std::vector<std::string>& AllNames() {
  static const std::vector<std::string> names = {
#define NAME_CONSTANT(name, ...) #name,
#include "name_constants_catalog.inc"
#undef NAME_CONSTANT
  };
  return names;
}

std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; text && *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

class ExportedNames : public testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(MARVALIS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (library_) dlclose(library_);
  }

  // The constant's own address in the library: a pointer to the text pointer.
  const WCHAR* const* Find(const char* name) {
    return static_cast<const WCHAR* const*>(dlsym(library_, name));
  }

  void* library_ = nullptr;
};

TEST_F(ExportedNames, FoundByPlainName) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {{"BUG_STATUS", "BG_STATUS"},
               {"BUG_TABLE", "BUG"},
               {"TESTSET_TABLE", "CYCLE"},
               {"AttachmentName", "ATTACHMENT"},
               {"CHANGE_ENTRY_CREATED_BY", "CE_CREATED_BY "},
               {"RUN_OS_NAME", "RN_OS_NAME"},
               {"PV_DATA_TYPE", "STEP_PARAMS"}};
  for (const auto& c : cases) {
    const WCHAR* const* constant = Find(c.name);
    ASSERT_NE(constant, nullptr) << c.name;
    EXPECT_EQ(Narrow(*constant), c.text) << c.name;
  }
}

TEST_F(ExportedNames, EveryConstantIsExportedAsData) {
  ASSERT_EQ(AllNames().size(), 1620u);
  for (const std::string& name : AllNames()) {
    const WCHAR* const* constant = Find(name.c_str());
    ASSERT_NE(constant, nullptr) << name;
    EXPECT_NE(*constant, nullptr) << name;
    Dl_info info{};
    ASSERT_NE(dladdr(constant, &info), 0) << name;
    EXPECT_EQ(std::string(info.dli_sname ? info.dli_sname : ""), name);
  }
}

TEST_F(ExportedNames, ParameterValueTableSharesTheParameterTableText) {
  const WCHAR* const* pv = Find("PV_DATA_TYPE");
  const WCHAR* const* param = Find("PARAM_TABLE");
  ASSERT_NE(pv, nullptr);
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(*pv, *param);
}

TEST_F(ExportedNames, UnknownNameIsNotExported) {
  EXPECT_EQ(Find("BUG_TABLE_NOT_A_CONSTANT"), nullptr);
}

}  // namespace
