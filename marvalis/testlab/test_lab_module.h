// The test lab's entry pair, run by the module entry after the factory classes and the test plan
// are installed (InstallTestLab) and before they are removed (RemoveTestLab): the registrations of
// the test lab that its built classes do not make themselves.
#pragma once

namespace Global {

void InstallTestLab();
void RemoveTestLab();

}  // namespace Global
