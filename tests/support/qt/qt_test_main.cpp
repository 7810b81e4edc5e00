// The main of the test programs that use Qt widgets (kx_add_test(... QT ...)): the shared test
// run (a fresh platform root per test) with one QApplication for the whole program, made on the
// main thread before the first test, on the offscreen platform unless QT_QPA_PLATFORM names one.
#include <QApplication>
#include <cstdlib>
#include <memory>

#include "support/test_runner.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::unique_ptr<QApplication> application;
  return kx::test::RunAllTests(argc, argv, [&] { application = std::make_unique<QApplication>(argc, argv); });
}
