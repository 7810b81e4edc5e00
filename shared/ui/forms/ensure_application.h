// The QApplication the shared forms need. The client libraries run inside foreign hosts: a host
// that has an application of its own keeps it; otherwise one is made on the calling thread (which
// becomes the UI thread) and kept for the life of the process.
#pragma once

class QApplication;

// The running QApplication, made when there is none. Raises Exception when the process runs a
// Qt application that is not a widget application (no forms can be shown in it).
QApplication* EnsureQApplication();
