// The versions of an entity as the server lists them ("GetVersions", "GetVersionsEx2"): one record
// per version with its ID and FIELDS. Each version's fields are cached under its versioned id and
// the version's object (CExtensibleID::ResolveEntity) is added to the list as VT_DISPATCH; records
// without ID or with empty FIELDS are skipped.
#pragma once

#include "connection/project_data_ref.h"
#include "connection/server_link.h"
#include "framework_seams.h"
#include "runtime/strings/cbstr.h"

namespace Global {

struct VersionListSource {
  CBstr domain;
  CBstr project;
  CBstr table;
  // The fields' column of the version number ("TS_VC_VERSION_NUMBER").
  CBstr versionField;
};

// A failure to resolve a version ends the walk with it; a failure to cache one ends it only when
// cacheFailureEnds (else it is not looked at).
[[nodiscard]] HRESULT AddListedVersions(const CBstr& reply, const VersionListSource& source,
                                        const ProjectDataRef& project, const CRemApiLinkXPtr& link,
                                        bool cacheFailureEnds, IList* list);

}  // namespace Global
