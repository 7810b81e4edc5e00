/*
 * Draws the message box pictures and manages the single shared instance that holds them.
 */
#include "ui/forms/dialogs_res.h"

#include <QCoreApplication>

#include "ui/forms/resource_pictures.h"

namespace {

TDialogsDM*& DialogsDMInstance() {
  static TDialogsDM* instance = nullptr;
  return instance;
}

}  // namespace

TDialogsDM::TDialogsDM(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DialogsDM"));
  Buttons.Add(DrawCloseCross(Buttons.Width(), Qt::white));
  // The order here fixes each picture's index and must match KxMessageIconIndex.
  for (MessageIcon icon : {MessageIcon::Error, MessageIcon::Warning, MessageIcon::Information, MessageIcon::Confirmation})
    Icons.Add(DrawMessageIcon(icon, Icons.Width()));
}

TDialogsDM::~TDialogsDM() {
  if (DialogsDMInstance() == this) DialogsDMInstance() = nullptr;
}

TDialogsDM* DialogsDM() { return DialogsDMInstance(); }

void CreateDialogsDM() {
  // The application object owns the instance and deletes it if FreeDialogsDM has not. The
  // destructor clears the reference either way, so a later FreeDialogsDM deletes null, which does
  // nothing.
  if (!DialogsDMInstance()) DialogsDMInstance() = new TDialogsDM(QCoreApplication::instance());
}

void FreeDialogsDM() { delete DialogsDMInstance(); }
