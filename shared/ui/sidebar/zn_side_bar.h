// TZnSideBar: the navigation side bar of the shared forms. It paints its own groups (a caption
// each) and their items (a caption and an image index each) inside a sunken frame, the selected
// item on RGB 212, 212, 212, with images from three lists: SelectedImages for the selected item,
// HoverImages for the item under the mouse, UnSelectedImages for the others; when the list for a
// state is not set, the first set one of UnSelectedImages, SelectedImages, HoverImages. Large
// images are as big as UnSelectedImages' (32 x 32 without it). The bar follows each list's
// changes and its destruction.
//
// Leaving an item: selecting another item remembers the one left as the last accepted item
// (unless the new one is it). Clicking an item that is not the last accepted one first makes the
// global UI context (when there is one) leave the form's active control, then asks
// OnCanChangeFocus; a true answer accepts the item and emits OnItemClick; a false one, or an
// exception on the way, clears the focused item and selects the last accepted item again (the
// exception then goes on to the caller of ClickItem; from a mouse click or a message it is written
// to the debugger output instead of unwinding through the event loop). Clicking the last accepted item again does nothing.
//
// The window message 0x04F2 (a KxMessageEvent) with the low word of its first argument a digit
// "1".."9" selects and clicks items 0..8 of the first group, "0" item 9.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/forms/kx_image_list.h"
#include "ui/forms/own_texts.h"

inline constexpr unsigned kSideBarDigitMessage = 0x04F2;

struct TZnSideBarItemRef {
  int group = -1;
  int item = -1;
  bool Valid() const { return group >= 0 && item >= 0; }
  friend bool operator==(const TZnSideBarItemRef&, const TZnSideBarItemRef&) = default;
};

class TZnSideBar : public QWidget, public IOwnTexts, public IStyleFontTaker {
  Q_OBJECT

 public:
  using CanChangeFocusHandler = std::function<void(TZnSideBar* sender, bool& canChange)>;

  explicit TZnSideBar(QWidget* parent = nullptr);

  KxImageList* UnSelectedImages() const { return images_[kUnselected]; }
  KxImageList* SelectedImages() const { return images_[kSelected]; }
  KxImageList* HoverImages() const { return images_[kHover]; }
  void SetUnSelectedImages(KxImageList* list) { SetImages(kUnselected, list); }
  void SetSelectedImages(KxImageList* list) { SetImages(kSelected, list); }
  void SetHoverImages(KxImageList* list) { SetImages(kHover, list); }

  void SetOnCanChangeFocus(CanChangeFocusHandler handler) { onCanChangeFocus_ = std::move(handler); }

  // Groups and items; the Add... calls return the new index.
  int AddGroup(const QString& caption);
  int AddItem(int group, const QString& caption, int imageIndex = -1);
  int GroupCount() const { return int(groups_.size()); }
  int ItemCount(int group) const;
  QString GroupCaption(int group) const;
  void SetGroupCaption(int group, const QString& caption);
  QString ItemCaption(int group, int item) const;
  void SetItemCaption(int group, int item, const QString& caption);

  TZnSideBarItemRef SelectedItem() const { return selected_; }
  TZnSideBarItemRef LastAcceptedItem() const { return lastAccepted_; }
  TZnSideBarItemRef FocusedItem() const { return focused_; }
  // Nothing when the group or item is out of range; else selects it (when it is not selected)
  // and clicks it.
  void SelectItemByIndex(int group, int index);
  // Selection alone, remembering the item left.
  void SetSelectedItem(TZnSideBarItemRef item);
  // What a click on the item does (leaving the current one first).
  void ClickItem(TZnSideBarItemRef item);

  // Where the bar paints a group's header and an item; empty out of range.
  QRect GroupRect(int group) const;
  QRect ItemRect(TZnSideBarItemRef item) const;
  QSize LargeImageSize() const;
  // The list an item's image comes from now (null when no list is set).
  KxImageList* ItemImages(TZnSideBarItemRef item) const;

  void ReplaceOwnTexts(const Replacer& replace) override;
  void TakeStyleFont() override;

 signals:
  void OnItemClick(int group, int item);
  void OnSelectedItemChanged(int group, int item);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  enum ImageRole { kUnselected = 0, kSelected = 1, kHover = 2 };
  struct Item {
    QString caption;
    int imageIndex;
  };
  struct Group {
    QString caption;
    std::vector<Item> items;
  };

  void SetImages(ImageRole role, KxImageList* list);
  void Recalculate();
  bool ValidItem(TZnSideBarItemRef item) const;
  TZnSideBarItemRef ItemAt(const QPoint& point) const;
  int GroupAt(const QPoint& point) const;
  int ItemHeight() const;
  void PaintItem(QPainter& painter, TZnSideBarItemRef item);
  void RestoreLastAccepted();

  QPointer<KxImageList> images_[3];
  CanChangeFocusHandler onCanChangeFocus_;
  std::vector<Group> groups_;
  TZnSideBarItemRef selected_;
  TZnSideBarItemRef lastAccepted_;
  TZnSideBarItemRef focused_;
  TZnSideBarItemRef hover_;
  int hoverGroup_ = -1;
};
