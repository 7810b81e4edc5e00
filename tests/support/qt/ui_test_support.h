// Helpers of the tests of the shared forms and controls: the UI module started for one test, the
// modal runner and the help handler installed for one test, and grabs saved beside the program
// for a person to look at.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <vector>

#include "shared/translate/language_start.h"
#include "ui/forms/help_hook.h"
#include "ui/forms/modal_runner.h"

class QWidget;

namespace kxtest {

// The shared and UI module started (en-US) for the scope's life.
class UiModuleScope {
 public:
  UiModuleScope();
  ~UiModuleScope();
  UiModuleScope(const UiModuleScope&) = delete;
  UiModuleScope& operator=(const UiModuleScope&) = delete;

 private:
  LanguageStart language_;
};

// Installs `runner` for the scope's life and restores the one before.
class ModalRunnerScope {
 public:
  explicit ModalRunnerScope(KxModalRunner runner) : previous_(SetModalRunner(std::move(runner))) {}
  ~ModalRunnerScope() { SetModalRunner(std::move(previous_)); }
  ModalRunnerScope(const ModalRunnerScope&) = delete;
  ModalRunnerScope& operator=(const ModalRunnerScope&) = delete;

 private:
  KxModalRunner previous_;
};

// Records the help contexts opened while it lives.
class HelpRecorder {
 public:
  HelpRecorder() : previous_(KxSetHelpHandler([this](int context) { contexts.push_back(context); })) {}
  ~HelpRecorder() { KxSetHelpHandler(std::move(previous_)); }
  HelpRecorder(const HelpRecorder&) = delete;
  HelpRecorder& operator=(const HelpRecorder&) = delete;

  std::vector<int> contexts;

 private:
  KxHelpHandler previous_;
};

// The widget's picture, also saved as "<name>.png" in the program's folder.
QImage SavedGrab(QWidget& widget, const QString& name);
// The colour at (x, y) of a grab, without alpha.
QColor PixelAt(const QImage& image, int x, int y);
// Whether any pixel of the rectangle has exactly this colour.
bool HasPixel(const QImage& image, const QColor& colour, int left, int top, int right, int bottom);
// Shows the widget and waits until its window is the active one (the focus follows it).
bool ShowActive(QWidget& widget);

}  // namespace kxtest
