// TfrmHost: the form that shows a panel maximised (TMaxButton): a base form opened maximised,
// with one member, pnlMain, a TFlatPanel filling it in RGB 238, 238, 238; a panel moved onto
// pnlMain fills it.
#pragma once

#include "ui/forms/kx_base_form.h"

class TFlatPanel;

class TfrmHost : public TKxBaseForm {
 public:
  explicit TfrmHost(QWidget* owner = nullptr);

  TFlatPanel* pnlMain() const { return pnlMain_; }
  // Places `widget` on pnlMain, filling it.
  void Hold(QWidget& widget);

 private:
  TFlatPanel* pnlMain_;
};
