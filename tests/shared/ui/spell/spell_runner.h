// A modal runner for the spell tests: each dialog shown is handed to the next scripted step,
// which reads it and clicks one of its buttons; the runner returns the dialog's result. A dialog
// beyond the script fails the test and is closed.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <deque>
#include <functional>

#include "support/qt/ui_test_support.h"

namespace kxtest {

template <typename Dialog>
class ScriptedDialogs {
 public:
  using Step = std::function<void(Dialog&)>;

  explicit ScriptedDialogs(std::deque<Step> steps = {})
      : steps_(std::move(steps)), runner_([this](QDialog& dialog) { return Run(dialog); }) {}

  void Add(Step step) { steps_.push_back(std::move(step)); }
  int Shown() const { return shown_; }

 private:
  int Run(QDialog& shown) {
    ++shown_;
    auto* dialog = dynamic_cast<Dialog*>(&shown);
    if (!dialog || steps_.empty()) {
      ADD_FAILURE() << "an unexpected dialog was shown";
      return 0;
    }
    const Step step = std::move(steps_.front());
    steps_.pop_front();
    shown.setResult(0);
    step(*dialog);
    return shown.result();
  }

  std::deque<Step> steps_;
  int shown_ = 0;
  ModalRunnerScope runner_;
};

}  // namespace kxtest
