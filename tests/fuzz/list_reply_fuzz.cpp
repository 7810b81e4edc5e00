// Feeds arbitrary bytes, taken as UTF-8, to the factory base's reader of list and fetch replies
// (ParseFetchReply, which reads through ParseListReply), as a factory of the BUG table bound to a
// project data of its own (no server: the reader never calls one). It hands out one in-filter flag
// per id and the records of other tables, caches the FIELDS of the listed ids in the project's
// data cache, and never crashes, hangs or leaks; the cache is emptied after every input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "connection/project_data.h"
#include "framework/base_factory.h"
#include "kx/codepage.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The base factory's data part alone, bound to a project data without a link.
class ReplyFactory : public CBaseFactory {
 public:
  explicit ReplyFactory(const ProjectDataRef& project) : CBaseFactory(1, u"BUG") { projectData_ = project; }
};

// Made once; kept for the whole run (its purge threads with it).
const ProjectDataRef& Project() {
  static const ProjectDataRef* project = new ProjectDataRef(MakeProjectDataRef(new CProjectData(CBstr())));
  return *project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string utf16 = KxFromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  const CBstr reply(utf16.c_str(), static_cast<int>(utf16.size()));
  ReplyFactory factory(Project());

  const CBstr filter(u"[Filter]");
  std::vector<_variant_t> ids;
  std::vector<bool> inFilter;
  LONG total = -1;
  CFactoryFetchContext fetch;
  fetch.filter = &filter;
  fetch.ids = &ids;
  fetch.inFilter = &inFilter;
  fetch.totalCount = &total;
  const HRESULT hr = factory.ParseFetchReply(fetch, reply, false, CGroupingMap());
  Require(ids.size() == inFilter.size());
  if (SUCCEEDED(hr)) {
    for (const _variant_t& id : ids) {
      Require(id.vt == VT_I4);
      CBstr key, cached;
      Require(SUCCEEDED(factory.IdToKey(id, key)));
      Project()->GetCachedData(u"BUG", key, cached);
    }
  }
  // Without a fetch context the same reply reads the same ids.
  std::vector<_variant_t> again;
  CFactoryReplyContext context;
  context.reply = &reply;
  context.ids = &again;
  Require(factory.ParseListReply(context) == hr);
  Require(again.size() == ids.size());
  Project()->RemoveCachedData(u"BUG", CBstr(), 0);
  return 0;
}
