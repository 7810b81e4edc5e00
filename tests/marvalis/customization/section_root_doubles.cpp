/*
 * Each test runs inside a project whose customization root is a RootCom, entered in SetUp and left
 * in TearDown. User groups come from the double a test has set; without one, the getter reports
 * the same not-initialized code that the fields getter gives every time.
 */
#include "section_root_doubles.h"

#include "framework/list.h"
#include "runtime/errors/make_error.h"
#include "support/com_text.h"

namespace sections_test {

namespace {

const LONG kNotInitialized = 5200;  // KxOLE_E_INITIALIZE

}  // namespace

HRESULT RootCom::get_UsersGroups(ICustomizationUsersGroups** out) {
  if (!groups) {
    return Global::MakeKxError(kNotInitialized, u"Users groups are not initialized.", GUID_NULL, GUID_NULL);
  }
  return groups.QueryInterface(out);
}

HRESULT RootCom::get_Fields(ICustomizationFields**) {
  return Global::MakeKxError(kNotInitialized, u"Customization fields are not initialized.", GUID_NULL, GUID_NULL);
}

void ProjectWithRoot::SetUp() {
  root_ = new RootDouble();
  project_.Enter(kProjectKey, root_, link_, seams_);
}

void ProjectWithRoot::TearDown() { project_.Leave(); }

}  // namespace sections_test
