/*
 * Keeps groups of captioned items, lays them out in one vertical stack, paints them and turns
 * mouse and message input into selection. GroupRect and ItemRect compute positions afresh from the
 * item counts, and painting, hit testing and partial repaints go through them, so they agree.
 * Input ends in SetSelectedItem followed by ClickItem: the first moves the selection and remembers
 * the item left, the second asks for consent and either accepts the item or goes back. That order
 * matters, because going back relies on what the first call remembered.
 */
#include "ui/sidebar/zn_side_bar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "kx/debugout.h"
#include "ui/forms/form_helpers.h"
#include "ui/forms/kx_message.h"
#include "ui/style/kx_style_object.h"

namespace {

constexpr QColor kSelectedBackground(212, 212, 212);
constexpr int kFrame = 1;
constexpr int kGroupHeight = 22;
constexpr int kItemPadding = 4;
constexpr int kDefaultLargeImage = 32;

// The edge of a sunken frame: shadow above and left, light below and right.
void DrawSunkenEdge(QPainter& painter, const QRect& rect, const QPalette& palette) {
  painter.setPen(palette.color(QPalette::Dark));
  painter.drawLine(rect.topLeft(), rect.topRight());
  painter.drawLine(rect.topLeft(), rect.bottomLeft());
  // Drawn after the dark lines, so the two corners both pairs share end up light.
  painter.setPen(palette.color(QPalette::Light));
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  painter.drawLine(rect.topRight(), rect.bottomRight());
}

// An error from a handler must not unwind through the event loop: the bar has restored its
// selection already, and the error is reported to the debugger output.
template <typename Step>
void FromEventLoop(Step step) {
  try {
    step();
  } catch (const std::exception& error) {
    OutputDebugStringA((std::string("Side bar: ") + error.what()).c_str());
  } catch (...) {
    OutputDebugStringA("Side bar: unknown error");
  }
}

}  // namespace

TZnSideBar::TZnSideBar(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends move events only while a button is down, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  resize(120, 300);
}

void TZnSideBar::SetImages(ImageRole role, KxImageList* list) {
  if (images_[role] == list) return;
  // One list may serve several roles: it is followed once, while any role uses it.
  auto usedByAnother = [this, role](KxImageList* candidate) {
    for (int other = 0; other < 3; ++other)
      if (other != role && images_[other] == candidate) return true;
    return false;
  };
  // Drops both connections to the old list, but not while another role still uses it: replacing
  // the hover list leaves a list that also serves the selected item connected.
  if (images_[role] && !usedByAnother(images_[role])) disconnect(images_[role], nullptr, this, nullptr);
  if (list && !usedByAnother(list)) {
    connect(list, &KxImageList::Changed, this, &TZnSideBar::Recalculate);
    // The pointers empty themselves; the bar only has to lay itself out again.
    connect(list, &QObject::destroyed, this, &TZnSideBar::Recalculate, Qt::QueuedConnection);
  }
  images_[role] = list;
  Recalculate();
}

void TZnSideBar::Recalculate() {
  updateGeometry();
  update();
}

int TZnSideBar::AddGroup(const QString& caption) {
  groups_.push_back({caption, {}});
  Recalculate();
  return GroupCount() - 1;
}

int TZnSideBar::AddItem(int group, const QString& caption, int imageIndex) {
  if (group < 0 || group >= GroupCount()) return -1;
  groups_[size_t(group)].items.push_back({caption, imageIndex});
  Recalculate();
  return ItemCount(group) - 1;
}

int TZnSideBar::ItemCount(int group) const {
  return group >= 0 && group < GroupCount() ? int(groups_[size_t(group)].items.size()) : 0;
}

bool TZnSideBar::ValidItem(TZnSideBarItemRef item) const {
  // The group needs no upper check here: ItemCount gives 0 for a group out of range, and no item
  // index from 0 up is below that.
  return item.group >= 0 && item.item >= 0 && item.item < ItemCount(item.group);
}

QString TZnSideBar::GroupCaption(int group) const {
  return group >= 0 && group < GroupCount() ? groups_[size_t(group)].caption : QString();
}

void TZnSideBar::SetGroupCaption(int group, const QString& caption) {
  if (group < 0 || group >= GroupCount()) return;
  groups_[size_t(group)].caption = caption;
  update();
}

QString TZnSideBar::ItemCaption(int group, int item) const {
  return ValidItem({group, item}) ? groups_[size_t(group)].items[size_t(item)].caption : QString();
}

void TZnSideBar::SetItemCaption(int group, int item, const QString& caption) {
  if (!ValidItem({group, item})) return;
  groups_[size_t(group)].items[size_t(item)].caption = caption;
  update();
}

QSize TZnSideBar::LargeImageSize() const {
  // The unselected list sets the size for all states, so an item keeps its place and height when
  // it is hovered or selected.
  if (const KxImageList* list = images_[kUnselected]) return {list->Width(), list->Height()};
  return {kDefaultLargeImage, kDefaultLargeImage};
}

int TZnSideBar::ItemHeight() const {
  // Padding goes above the image, between image and caption, and below the caption: a 32-pixel
  // image and a 16-pixel font give 32 + 16 + 12 = 60.
  return LargeImageSize().height() + QFontMetrics(font()).height() + 3 * kItemPadding;
}

QRect TZnSideBar::GroupRect(int group) const {
  if (group < 0 || group >= GroupCount()) return {};
  int top = kFrame;
  // With 60-pixel items, a group after one holding two items starts at 1 + 22 + 120 = 143.
  for (int g = 0; g < group; ++g) top += kGroupHeight + ItemCount(g) * ItemHeight();
  return {kFrame, top, width() - 2 * kFrame, kGroupHeight};
}

QRect TZnSideBar::ItemRect(TZnSideBarItemRef item) const {
  if (!ValidItem(item)) return {};
  const QRect header = GroupRect(item.group);
  // QRect::bottom() is the last row inside, hence the + 1: a header at top 1 ends at 22 and its
  // first item starts at 23.
  return {header.left(), header.bottom() + 1 + item.item * ItemHeight(), header.width(), ItemHeight()};
}

TZnSideBarItemRef TZnSideBar::ItemAt(const QPoint& point) const {
  for (int g = 0; g < GroupCount(); ++g)
    for (int i = 0; i < ItemCount(g); ++i)
      if (ItemRect({g, i}).contains(point)) return {g, i};
  return {};
}

int TZnSideBar::GroupAt(const QPoint& point) const {
  for (int g = 0; g < GroupCount(); ++g)
    if (GroupRect(g).contains(point)) return g;
  return -1;
}

KxImageList* TZnSideBar::ItemImages(TZnSideBarItemRef item) const {
  const ImageRole role = item == selected_ ? kSelected : item == hover_ ? kHover : kUnselected;
  if (images_[role]) return images_[role];
  for (const QPointer<KxImageList>& list : images_)
    if (list) return list;
  return nullptr;
}

void TZnSideBar::SetSelectedItem(TZnSideBarItemRef item) {
  // A reference with negative indices passes and clears the selection; a non-negative one beyond
  // the groups or items is ignored.
  if (item.Valid() && !ValidItem(item)) return;
  if (item == selected_) return;
  // With A accepted, selecting B stores A here. Going back to A must leave the stored value alone,
  // or the refused B would be taken for the accepted item.
  if (!(item == lastAccepted_)) lastAccepted_ = selected_;
  const TZnSideBarItemRef left = selected_;
  selected_ = item;
  update(ItemRect(left));
  update(ItemRect(item));
  emit OnSelectedItemChanged(item.group, item.item);
}

void TZnSideBar::RestoreLastAccepted() {
  focused_ = {};
  SetSelectedItem(lastAccepted_);
}

void TZnSideBar::ClickItem(TZnSideBarItemRef item) {
  // Compares with the last accepted item, not the selected one, since both callers here select the
  // item before they click it.
  if (!ValidItem(item) || item == lastAccepted_) return;
  focused_ = item;
  bool canChange = true;
  try {
    ContextExitActiveControl(window());
    if (onCanChangeFocus_) onCanChangeFocus_(this, canChange);
  } catch (...) {
    RestoreLastAccepted();
    throw;
  }
  if (!canChange) {
    RestoreLastAccepted();
    return;
  }
  // Recorded before the signal, so a handler sees the item as accepted and a repeated click on it
  // returns early.
  lastAccepted_ = item;
  emit OnItemClick(item.group, item.item);
}

void TZnSideBar::SelectItemByIndex(int group, int index) {
  if (group < 0 || index < 0 || group >= GroupCount() || index >= ItemCount(group)) return;
  const TZnSideBarItemRef item{group, index};
  if (item == selected_) return;
  SetSelectedItem(item);
  ClickItem(item);
}

bool TZnSideBar::event(QEvent* event) {
  if (event->type() == KxMessageEvent::EventType()) {
    auto* message = static_cast<KxMessageEvent*>(event);
    if (message->Message() == kSideBarDigitMessage) {
      const int code = int(message->WParam() & 0xFFFF);
      // '1' is 49, and (49 - 39) % 10 = 0; '9' gives 18 % 10 = 8; '0' is 48 and gives 9.
      if (code >= '0' && code <= '9') FromEventLoop([&] { SelectItemByIndex(0, (code - 39) % 10); });
      return true;
    }
  }
  return QWidget::event(event);
}

void TZnSideBar::ReplaceOwnTexts(const Replacer& replace) {
  for (Group& group : groups_) {
    group.caption = replace(group.caption);
    for (Item& item : group.items) item.caption = replace(item.caption);
  }
  update();
}

void TZnSideBar::TakeStyleFont() {
  ApplyControlFontTo(*this);
  Recalculate();
}

void TZnSideBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawSunkenEdge(painter, rect(), palette());
  painter.fillRect(rect().adjusted(kFrame, kFrame, -kFrame, -kFrame), palette().color(QPalette::Window));
  for (int g = 0; g < GroupCount(); ++g) {
    const QRect header = GroupRect(g);
    painter.fillRect(header, palette().color(g == hoverGroup_ ? QPalette::Midlight : QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(header, Qt::AlignCenter, groups_[size_t(g)].caption);
    for (int i = 0; i < ItemCount(g); ++i) PaintItem(painter, {g, i});
  }
}

void TZnSideBar::PaintItem(QPainter& painter, TZnSideBarItemRef item) {
  const QRect rect = ItemRect(item);
  painter.fillRect(rect, item == selected_ ? kSelectedBackground : palette().color(QPalette::Window));
  const Item& data = groups_[size_t(item.group)].items[size_t(item.item)];
  const QSize large = LargeImageSize();
  const int imageLeft = rect.left() + (rect.width() - large.width()) / 2;
  // An index the list calls invalid leaves the image area blank; the caption keeps its place.
  if (const KxImageList* list = ItemImages(item); list && list->Valid(data.imageIndex))
    painter.drawPixmap(QRect(QPoint(imageLeft, rect.top() + kItemPadding), large), list->Image(data.imageIndex));
  const QRect text(rect.left(), rect.top() + 2 * kItemPadding + large.height(), rect.width(),
                   rect.height() - 3 * kItemPadding - large.height());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, data.caption);
}

void TZnSideBar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const TZnSideBarItemRef item = ItemAt(point);
  if (!(item == hover_)) {
    // The old rectangle is marked before hover_ changes, as it cannot be worked out afterwards.
    // With no item hovered the rectangle is empty and nothing is repainted.
    update(ItemRect(hover_));
    hover_ = item;
    update(ItemRect(hover_));
  }
  const int group = GroupAt(point);
  if (group != hoverGroup_) {
    update(GroupRect(hoverGroup_));
    hoverGroup_ = group;
    update(GroupRect(hoverGroup_));
  }
  QWidget::mouseMoveEvent(event);
}

void TZnSideBar::leaveEvent(QEvent* event) {
  // No move event comes once the mouse is outside, so the highlight is taken off here.
  update(ItemRect(hover_));
  update(GroupRect(hoverGroup_));
  hover_ = {};
  hoverGroup_ = -1;
  QWidget::leaveEvent(event);
}

void TZnSideBar::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const TZnSideBarItemRef item = ItemAt(event->position().toPoint());
  if (!item.Valid()) return;
  FromEventLoop([&] {
    // Selecting first lets ClickItem find the item left as the last accepted one and return to it
    // when the change is refused.
    SetSelectedItem(item);
    ClickItem(item);
  });
}
