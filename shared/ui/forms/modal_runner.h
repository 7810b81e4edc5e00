// The one way the shared units show a form modally: KxRunModal hands the dialog to the installed
// runner and returns its modal result. The default runner is the dialog's exec(). A test installs
// a runner that reads the open form, clicks and answers, and returns the modal result, so that no
// test blocks in exec(). Use it on the UI thread.
#pragma once

#include <functional>

class QDialog;

using KxModalRunner = std::function<int(QDialog&)>;

int KxRunModal(QDialog& dialog);
// Installs the runner (an empty one restores the default) and returns the one before (empty for
// the default).
KxModalRunner SetModalRunner(KxModalRunner runner);
