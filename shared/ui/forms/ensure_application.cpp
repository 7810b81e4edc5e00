#include "ui/forms/ensure_application.h"

#include <QApplication>

#include "text/exceptions.h"

QApplication* EnsureQApplication() {
  if (QCoreApplication* existing = QCoreApplication::instance()) {
    if (auto* application = qobject_cast<QApplication*>(existing)) return application;
    throw Exception(u"The host runs a Qt application without widgets: the client forms cannot be shown");
  }
  // The arguments must outlive the application, which is never freed: a library in a foreign host
  // cannot know when the host's last window is gone.
  static int argc = 1;
  static char name[] = "kxclient";
  static char* argv[] = {name, nullptr};
  return new QApplication(argc, argv);
}
