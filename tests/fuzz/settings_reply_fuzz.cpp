// Feeds arbitrary bytes, taken as UTF-8, to the readers of settings answers: the common settings'
// reply of every category of a kind (GetCategories, into a cache that already holds one category,
// which the reply must not replace) and of one category (FillFromReply, merged into a category
// with an unchanged and a changed entry, which keeps the client's text), and the session record
// of the project connection's answer (CProjectSettings). Nothing may crash, hang or leak.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "connection/common_settings.h"
#include "connection/project_settings.h"
#include "kx/codepage.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string utf16 = KxFromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  const CBstr reply(utf16.c_str(), static_cast<int>(utf16.size()));

  CSettingsCache cache;
  RefPtr<CCategory> held(new CCategory(u"Held"));
  cache.Categories().emplace(held->name_, held);
  CKxCommonSettings::GetCategories(cache, reply);
  {
    CSettingsCache::Guard guard(cache.Lock());
    auto found = cache.Categories().find(CBstr(u"held"));
    Require(found != cache.Categories().end() && found->second.Get() == held.Get());
    Require(held->values_.empty());
  }

  CCategory category(u"Criteria");
  category.values_.emplace(CBstr(u"Mine"), CSettingsValue(u"Mine", u"client", CKxCommonSettings::kChanged, u"N", true));
  CKxCommonSettings::FillFromReply(reply, category);
  Require(category.values_[CBstr(u"Mine")].value_ == CBstr(u"client"));

  const CProjectSettings settings(reply);
  static_cast<void>(settings.DBName().GetLength() + settings.DATACONST().GetLength());
  return 0;
}
