// The root's side of the section cache files: where the file of a section lies, and the record
// of the cached sections that a load reads before it asks the server.
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "customization/customization.h"
#include "customization/section_cache_file.h"
#include "customization/section_read_context.h"
#include "kx/lasterror.h"
#include "kx/owner_only.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/constants/module_values.h"
#include "runtime/records/cfrec.h"

CBstr CCustomization::GetSectionCachePath(const WCHAR* sectionName) {
  if (Global::GetModuleValues().fileCache == 0 || !sectionName || !*sectionName) return CBstr();
  const CRemApiLinkXPtr link = CurrentLink();
  CKxUserSession* session = link.UserSession();
  if (!session || session->ProjectFolderId().IsEmpty()) return CBstr();
  CBstr folder;
  try {
    folder = CRemApiLinkXPtr::GetClientCacheFolder(link);
  } catch (...) {
    return CBstr();  // no cache folder: the section is simply not cached
  }
  while (!folder.IsEmpty() && folder[folder.GetLength() - 1] == u'\\') folder = folder.Left(folder.GetLength() - 1);
  if (folder.IsEmpty() || !CreateFolderPath(folder)) return CBstr();
  // The project's folder holds the users and their credentials: closed to everyone else.
  folder += u"\\";
  folder += session->ProjectFolderId();
  if (!KxCreateOwnerOnlyFolder(folder) && GetLastError() != ERROR_ALREADY_EXISTS) return CBstr();
  folder += u"\\";
  folder += sectionName;
  folder += Global::kSectionCacheSuffix;
  return folder;
}

CBstr CCustomization::ReadCachedSections(const std::vector<CBstr>& sectionNames) {
  RootLock guard(lock_);
  CFRec record;
  bool any = false;
  for (const CBstr& name : sectionNames) {
    const CBstr text = Global::ReadSectionCacheFile(GetSectionCachePath(name));
    if (text.IsEmpty()) continue;
    record.AddItem(name, text);
    any = true;
  }
  return any ? record.GetRecordString() : CBstr();
}

void CCustomization::WriteSectionCache(const SectionReadContext& context, const WCHAR* sectionName,
                                       const CBstr& text) {
  if (!context.fromServer || text.IsEmpty()) return;
  Global::WriteSectionCacheFile(GetSectionCachePath(sectionName), text);
}
