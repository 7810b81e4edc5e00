#include "ui/ui_module.h"

#include <QApplication>
#include <QThread>
#include <mutex>

#include "files/drive_methods.h"
#include "module/module_steps.h"
#include "text/exceptions.h"
#include "ui/context/global_zn_context.h"
#include "ui/forms/dialogs_res.h"
#include "ui/panels/message_box_style.h"
#include "ui/forms/resource_form.h"
#include "ui/spell/kx_spell_checker.h"
#include "ui/style/kx_style_object.h"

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

using Step = ModuleStep<UiModuleState>;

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

void StartStyle(UiModuleState&) { CreateGlobalStyleObject(); }

void EndStyle(UiModuleState&) { FreeGlobalStyleObject(); }

// After the style, which colours the grid styles.
// The message box's hooks stay filled after the end: they read the style and the resource
// modules only when a box is built.
void StartResources(UiModuleState&) {
  CreateResourceForm();
  CreateDialogsDM();
  InstallMessageBoxStyle();
}

void EndResources(UiModuleState&) {
  FreeDialogsDM();
  FreeResourceForm();
}

// The checker is made on first use.
void EndSpellChecker(UiModuleState&) { FreeSpellChecker(); }

// A host installs the context; the module end releases it.
void EndContext(UiModuleState&) { SetGlobalZnContext(nullptr); }

constexpr auto Nothing = NoModuleStep<UiModuleState>;

constexpr Step kSteps[] = {
    {u"wait cursor", StartWaitCursor, EndWaitCursor},
    {u"style object", StartStyle, EndStyle},
    {u"resource modules", StartResources, EndResources},
    {u"global context", Nothing, EndContext},
    {u"spell checker", Nothing, EndSpellChecker},
};

}  // namespace

void SharedUiModuleStart() {
  // The resource modules draw pictures, which only a widget application can.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw Exception(u"The shared UI units need a QApplication: call EnsureQApplication first.");
  StartModuleSteps(kSteps, State());
}

void SharedUiModuleEnd() { EndModuleSteps(kSteps, State()); }

std::vector<std::u16string> SharedUiModuleStepNames() { return ModuleStepNames(kSteps); }
