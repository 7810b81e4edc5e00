#include "ui/forms/modal_runner.h"

#include <QDialog>
#include <utility>

namespace {

KxModalRunner& Runner() {
  static auto* runner = new KxModalRunner;
  return *runner;
}

}  // namespace

int KxRunModal(QDialog& dialog) {
  // A copy: the form may install another runner while it runs.
  const KxModalRunner runner = Runner();
  return runner ? runner(dialog) : dialog.exec();
}

KxModalRunner SetModalRunner(KxModalRunner runner) { return std::exchange(Runner(), std::move(runner)); }
