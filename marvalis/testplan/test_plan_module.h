// The test plan's entry pair, run by the module entry after the factory classes are installed
// (InstallTestPlan) and before they are removed (RemoveTestPlan): the registrations of the test
// plan that its built classes do not make themselves.
#pragma once

namespace Global {

void InstallTestPlan();
// Also drops the business-process maker a later layer installed, so that none outlives the module.
void RemoveTestPlan();

}  // namespace Global
