/*
 * Keeps the one toolbar maker in a function-local static, built on first use and empty until one
 * is installed.
 */
#include "ui/richtext/toolbar_slot.h"

#include <utility>

namespace {

RichEditToolbarMaker& Installed() {
  static RichEditToolbarMaker maker;
  return maker;
}

}  // namespace

void SetRichEditToolbarMaker(RichEditToolbarMaker maker) { Installed() = std::move(maker); }

const RichEditToolbarMaker& RichEditToolbarMakerInstalled() { return Installed(); }
