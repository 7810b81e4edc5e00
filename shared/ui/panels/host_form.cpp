/*
 * Builds the maximised form and its single flat panel, with margin-free layouts so that the panel
 * fills the form and whatever is put on the panel fills it in turn.
 */
#include "ui/panels/host_form.h"

#include <QVBoxLayout>

#include "ui/panels/flat_panel.h"

TfrmHost::TfrmHost(QWidget* owner) : TKxBaseForm(owner), pnlMain_(new TFlatPanel(this)) {
  setObjectName(QStringLiteral("frmHost"));
  setWindowState(Qt::WindowMaximized);
  pnlMain_->setObjectName(QStringLiteral("pnlMain"));
  pnlMain_->SetLevel(pl_custom);
  pnlMain_->SetColor(QColor(238, 238, 238));
  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->addWidget(pnlMain_);
  auto* panelLayout = new QVBoxLayout(pnlMain_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  AfterConstruction();
}

void TfrmHost::Hold(QWidget& widget) {
  if (widget.parentWidget() != pnlMain_) widget.setParent(pnlMain_);
  pnlMain_->layout()->addWidget(&widget);
  // Qt hides a widget when its parent changes, so it must be shown again.
  widget.show();
}
