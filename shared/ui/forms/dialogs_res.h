// TDialogsDM: the pictures of the styled message box: Buttons (image 0: the close cross of its
// title bar, 9 x 9) and Icons (32 x 32, by KxMessageIconIndex: error, warning, information,
// confirmation). DialogsDM() is the module's one instance, made at SharedUiModuleStart() and freed
// at SharedUiModuleEnd(); its destruction clears the reference. Use it on the UI thread.
#pragma once

#include <QObject>

#include "ui/forms/kx_image_list.h"

inline constexpr int kMessageCloseImage = 0;
enum KxMessageIconIndex : int { kIconError = 0, kIconWarning = 1, kIconInformation = 2, kIconConfirmation = 3 };

class TDialogsDM : public QObject {
 public:
  explicit TDialogsDM(QObject* owner = nullptr);
  ~TDialogsDM() override;

  KxImageList Buttons{9, 9, this};
  KxImageList Icons{32, 32, this};
};

// The module's instance; null outside the UI module's life.
TDialogsDM* DialogsDM();
void CreateDialogsDM();
void FreeDialogsDM();
