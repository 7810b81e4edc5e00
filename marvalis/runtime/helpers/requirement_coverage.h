// The tests that represent the coverage of requirements, asked of the server.
#pragma once

#include "connection_seams.h"
#include "framework_seams.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// The list of the tests that represent the coverage of the requirement (its id) or, with
// GetRepresentativeRequirementCoverageAll, of all requirements (id -1), under the filter text.
// A test factory bound to the link builds the request from the filter; the record also gets ID
// and RECURSIVE, OTHERS and DIRECT_LINKAGE ("Y" for VARIANT_TRUE, else "N"); the server function
// "GetRepresentativeRequirementCoverage" answers through the link's transport and the factory
// builds the list from the answer. E_POINTER for a null link or result, and when no list could be
// built; the factory's and the link's failures are returned as they are, and a failing transport
// call as its own HRESULT and description (MakeKxError).
HRESULT GetRepresentativeRequirementCoverage(_IKxServerLinkServices* link, const CBstr& filter, LONG requirementId,
                                             VARIANT_BOOL recursive, VARIANT_BOOL others,
                                             VARIANT_BOOL directLinkage, IList** result);
HRESULT GetRepresentativeRequirementCoverageAll(_IKxServerLinkServices* link, const CBstr& filter,
                                                VARIANT_BOOL recursive, VARIANT_BOOL others,
                                                VARIANT_BOOL directLinkage, IList** result);

}  // namespace Global
