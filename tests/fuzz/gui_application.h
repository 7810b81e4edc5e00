// For fuzz targets over Qt's text documents: one QGuiApplication on the offscreen platform, made on
// the first input and kept for the process (fonts and layouts need it).
#pragma once

#include <QGuiApplication>

namespace kx_fuzz {

inline void EnsureGuiApplication() {
  if (QGuiApplication::instance() != nullptr) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  (void)application;
}

}  // namespace kx_fuzz
