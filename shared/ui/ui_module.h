// Start and end of the shared UI units in a module. A deliverable with forms calls
// SharedUiModuleStart() after SharedModuleStart(), once a QApplication exists (EnsureQApplication),
// on the application's thread, and SharedUiModuleEnd() before SharedModuleEnd(). The steps:
//   1. the wait cursor of MapNetworkDrive (the application's override cursor, shown only when
//      the drive is mapped on the application's thread); removed at the end
//   2. the global style object (GlobalStyleObject), made here and freed at the end
//   3. the shared resource modules (ResourceForm, its grid styles coloured from the global style;
//      DialogsDM), freed at the end; the message box's flat look (panels/message_box_style.h)
//   4. the global UI context: nothing at the start (a host installs it); released at the end
//   5. the spell checker: nothing at the start (made on first use); freed at the end
// Without a QApplication the start raises Exception and starts nothing.
// Both calls are idempotent, as SharedModuleStart() is; neither may run on two threads at once.
#pragma once

#include <string>
#include <vector>

void SharedUiModuleStart();
void SharedUiModuleEnd();

// The names of the start steps in the order they run.
std::vector<std::u16string> SharedUiModuleStepNames();
