// TMaxButton: the button of the flat page control that shows a panel maximised. A flat button,
// 16 wide, without caption, frames or focus rectangle, filled (unless Transparent) with
// ButtonColorBackground at level 0 (the parent panel's colour for bsLightTransparent, RGB 190, 197,
// 212 for bsDarkTransparent) or with its custom colour at level 1.
//
// A click with a panel set (Maximise):
//   1. the application's window (KxApplicationWindow) is remembered and set to none;
//   2. a TfrmHost is made with the form caption as its title;
//   3. the panel's place is remembered; a panel offering ISpecialWindow is asked to move to the
//      host's pnlMain, any other is moved there;
//   4. the application's window is hidden, the host runs modally (KxRunModal), the window is
//      shown again;
//   5. the panel is moved back to its place the same way, and the host is freed;
//   6. the application's window is named again.
// Steps 4 to 6 happen also when a step fails; Maximise then raises the failure again, while a
// click shows it as an error (GetUiServices).
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>

#include "kx/guid.h"
#include "ui/buttons/flat_button.h"

class TFlatPanel;

// {A631393E-1BE8-4313-8EF8-7447DE3EBFFE}
inline constexpr IID IID_ISpecialWindow = {0xA631393E, 0x1BE8, 0x4313, {0x8E, 0xF8, 0x74, 0x47, 0xDE, 0x3E, 0xBF, 0xFE}};

// A panel that moves itself when it is maximised and put back (found by dynamic_cast).
class ISpecialWindow {
 public:
  virtual void MoveToParent(QWidget* parent) = 0;

 protected:
  ~ISpecialWindow() = default;
};

class TMaxButton : public TFlatButton {
  Q_OBJECT

 public:
  explicit TMaxButton(QWidget* parent = nullptr);

  TFlatPanel* Panel() const { return panel_; }
  void SetPanel(TFlatPanel* panel) { panel_ = panel; }
  const QString& FormCaption() const { return formCaption_; }
  void SetFormCaption(const QString& caption) { formCaption_ = caption; }
  // 0: the style's colours; 1: the custom colour.
  int Level() const { return level_; }
  void SetLevel(int level);
  const QColor& CustomColor() const { return customColor_; }
  void SetCustomColor(const QColor& color);

  // The maximise flow; nothing without a panel.
  void Maximise();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<TFlatPanel> panel_;
  QString formCaption_;
  int level_ = 0;
  QColor customColor_;
};
