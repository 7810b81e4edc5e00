// The root sources of the system fields over a server link (IFieldRoots, field_roots_source.h).
// Each source is what its layer already hands out on the link: the Root of the release-folder and
// of the library-folder factory, NodeById of the test-lab tree manager (handed out as IDispatch,
// so asked by name) and of the test-plan tree manager (tree_manager_seam.h), and the RootNode of
// the project's customization list of the id. A layer that is not built answers its own "... is
// not available." error through its getter or maker, so nothing here changes when it comes.
//
// Threads: the sources hold only a copy of the link; each call asks its layer afresh.
#pragma once

#include "metadata/field_roots_source.h"

namespace Global {

// The sources bound to a copy of the link, one reference for the caller (the maker the module
// installs with SetFieldRootsMaker). E_POINTER for a null output.
[[nodiscard]] HRESULT MakeLinkFieldRoots(const CRemApiLinkXPtr& link, IFieldRoots** roots);

}  // namespace Global
