// The fixture of the project-cache tests: a project data object, the module's cache settings as
// each test sets them (put back afterwards), and the test clock, so that ages and purge periods
// move only when a test advances the clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "connection/project_data.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "runtime/cache/cache_settings.h"
#include "runtime/constants/module_values.h"
#include "support/string_text.h"

namespace caches_test {

class ProjectCachesTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = Snapshot();
    KxInstallTestClock();
    data_ = std::make_unique<CProjectData>(CBstr());
  }
  void TearDown() override {
    data_.reset();  // stops the purge threads
    KxUninstallTestClock();
    Restore(saved_);
  }

  static void AdvanceSeconds(ULONGLONG seconds) { KxAdvanceTestClock(seconds * 1000); }
  static int64_t Now() { return CacheManager::NowSeconds(); }

  struct CacheSettings {
    LONG enable, objectRate, objectClean, dataRate, dataClean, listRate, listClean;
  };
  static CacheSettings Snapshot() {
    const Global::ModuleValues& v = Global::GetModuleValues();
    return {v.enableObjectCache, v.objectCacheRate, v.objectCacheClean, v.dataCacheRate,
            v.dataCacheClean,    v.listCacheRate,   v.listCacheClean};
  }
  static void Restore(const CacheSettings& s) {
    Global::ModuleValues& v = Global::GetModuleValues();
    v.enableObjectCache = s.enable;
    v.objectCacheRate = s.objectRate;
    v.objectCacheClean = s.objectClean;
    v.dataCacheRate = s.dataRate;
    v.dataCacheClean = s.dataClean;
    v.listCacheRate = s.listRate;
    v.listCacheClean = s.listClean;
  }

  std::unique_ptr<CProjectData> data_;

 private:
  CacheSettings saved_{};
};

// For failure messages.

}  // namespace caches_test
