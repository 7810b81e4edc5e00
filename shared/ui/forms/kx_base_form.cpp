/*
 * Prepares a form in two stages and passes close requests up its chain of owners. The constructor
 * sets only a plain palette and font, because a derived class has not added its controls yet;
 * AfterConstruction then styles the complete tree.
 */
#include "ui/forms/kx_base_form.h"

#include <QFont>
#include <QPalette>

#include "ui/forms/form_helpers.h"
#include "ui/forms/kx_message.h"
#include "ui/forms/modal_result.h"
#include "ui/forms/replace_in_component.h"
#include "ui/style/color_word.h"
#include "ui/style/kx_style_object.h"

namespace {

constexpr int kFormFontPixels = 11;

}  // namespace

TKxBaseForm::TKxBaseForm(QWidget* owner) : QDialog(owner, Qt::Window) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ColorWordToQColor(clBtnFace));
  setPalette(palette);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(kFormFontPixels);
  setFont(font);
}

TKxStyleObject* TKxBaseForm::Style() const { return GlobalStyleObject(); }

void TKxBaseForm::AfterConstruction() {
  if (constructed_) return;
  // Set before the work starts, so a polish event or an OnCreate slot that leads back here returns
  // at once.
  constructed_ = true;
  QFont font = this->font();
  ApplyControlFont(font, nullptr);
  setFont(font);
  ApplyStyleToComponent(this);
  emit OnCreate();
  // Runs after OnCreate so that texts set by its slots are covered too.
  ReplaceInComponent(this);
}

bool TKxBaseForm::event(QEvent* event) {
  if (event->type() == QEvent::Polish) AfterConstruction();
  if (event->type() == KxMessageEvent::EventType()) {
    auto* message = static_cast<KxMessageEvent*>(event);
    if (message->Message() == kCloseRequestMessage) {
      CloseRequest(message->WParam(), message->LParam());
      return true;
    }
  }
  return QDialog::event(event);
}

void TKxBaseForm::CloseRequest(WPARAM wParam, LPARAM lParam) {
  // The request goes to the owner's window, as the owner may be a control inside it. It is posted,
  // so this form closes without waiting for the owner to handle it.
  if (QWidget* owner = parentWidget()) KxPostMessage(owner->window(), kCloseRequestMessage, wParam, lParam);
  if (isVisible() && isModal()) KxSetModalResult(this, mrCancel);
}
