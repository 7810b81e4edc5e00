// TFlatPanel: the borderless container of the shared forms, filled with the colour of its Level
// in the global style: pl_1st..pl_5th FrameColorBackground1..5, pl_new_vel_look_feel white,
// pl_custom the colour it was given (SetColor). BorderStyle single draws a one-pixel frame in
// FrameColorBorder; TabPanel on makes the border single with a border width (inner margin) of 6
// and draws a line along the top edge in the frame's colour. UpdateStyle takes the style font,
// applies the level again and sends the message 0x8002 to every child widget.
#pragma once

#include <QColor>
#include <QFrame>

#include "kx/types.h"
#include "ui/style/flat_control.h"

enum TKxFlatPanelLevel : uint8_t { pl_1st, pl_2nd, pl_3rd, pl_4th, pl_5th, pl_custom, pl_new_vel_look_feel };
enum TKxPanelBorderStyle : uint8_t { bsNone = 0, bsSingle = 1 };

inline constexpr UINT kFlatStyleChangedMessage = 0x8002;

class TFlatPanel : public QFrame, public IFlatControl {
  Q_OBJECT

 public:
  explicit TFlatPanel(QWidget* parent = nullptr);

  void UpdateStyle() override;

  TKxFlatPanelLevel Level() const { return level_; }
  void SetLevel(TKxFlatPanelLevel level);
  TKxPanelBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TKxPanelBorderStyle style);
  bool TabPanel() const { return tabPanel_; }
  void SetTabPanel(bool value);
  // The space between the edge and the children.
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int width);

  // The fill colour (what pl_custom keeps).
  QColor Color() const;
  void SetColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TKxFlatPanelLevel level_ = pl_1st;
  TKxPanelBorderStyle borderStyle_ = bsNone;
  bool tabPanel_ = false;
  int borderWidth_ = 0;
};
