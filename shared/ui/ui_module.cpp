#include "ui/ui_module.h"

#include <QApplication>
#include <QThread>
#include <mutex>

#include "files/drive_methods.h"

namespace {

struct UiModuleState {
  std::mutex mutex;
  bool started = false;
  WaitCursorHook previousWaitCursor;
};

UiModuleState& State() {
  static auto* state = new UiModuleState;
  return *state;
}

struct Step {
  const char16_t* name;
  void (*start)(UiModuleState&);
  void (*end)(UiModuleState&);
};

// The cursor belongs to the UI thread: a drive mapped on another thread shows none.
void ShowWaitCursor(bool wait) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(application) || QThread::currentThread() != application->thread()) return;
  if (wait)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

void StartWaitCursor(UiModuleState& state) { state.previousWaitCursor = SetWaitCursorHook(ShowWaitCursor); }

void EndWaitCursor(UiModuleState& state) { SetWaitCursorHook(std::move(state.previousWaitCursor)); }

constexpr Step kSteps[] = {
    {u"wait cursor", StartWaitCursor, EndWaitCursor},
};

}  // namespace

void SharedUiModuleStart() {
  UiModuleState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.started) return;
  for (const Step& step : kSteps) step.start(state);
  state.started = true;
}

void SharedUiModuleEnd() {
  UiModuleState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.started) return;
  for (size_t i = std::size(kSteps); i-- > 0;) kSteps[i].end(state);
  state.started = false;
}

std::vector<std::u16string> SharedUiModuleStepNames() {
  std::vector<std::u16string> names;
  for (const Step& step : kSteps) names.push_back(step.name);
  return names;
}
