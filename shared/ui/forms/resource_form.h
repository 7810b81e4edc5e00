// TResourceForm ("ResourceForm"): the shared resource module the forms refer to by name: the
// shared image lists and the grid styles with their style sheet "GridStyleSheet".
//
// Image lists (16 x 16 unless said): ltree_imgs, menu_imgs, side_menu_imgs, vcs_tree_imgs,
// users_imgs, ilsImages (the general list; its image 64 is the close cross of the exception
// dialog's title bar, the entries before it are empty), MainToolbar (26 x 26), LargeIcons_Regular,
// LargeIcons_Selected, LargeIcons_Hover (32 x 32), SideBar_Regular, SideBar_Selected,
// SideBar_Hover (45 x 45), imglstTypes, ds_Images. Only the close cross is drawn; the other lists
// are empty until their users fill them.
//
// Grid styles: a colour, a text colour and a font each. ColourFromStyle gives them the colours of
// a style object and the style font (ApplyStyleFont); the UI module start does so with the global
// style. ResourceForm() is the module's one instance, made at SharedUiModuleStart() after the
// global style and freed at SharedUiModuleEnd(); its destruction clears the reference. Use it on
// the UI thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include "ui/forms/kx_image_list.h"

class QAbstractItemView;
class TKxStyleObject;

struct KxGridStyle {
  QColor color;
  QColor textColor;
  QFont font;
};

// The styles a grid view takes, by the parts they paint.
struct KxGridStyleSheet {
  QString caption;
  const KxGridStyle* background = nullptr;
  const KxGridStyle* content = nullptr;
  const KxGridStyle* contentEven = nullptr;
  const KxGridStyle* contentOdd = nullptr;
  const KxGridStyle* inactive = nullptr;
  const KxGridStyle* incSearch = nullptr;
  const KxGridStyle* selection = nullptr;
  const KxGridStyle* group = nullptr;
  const KxGridStyle* header = nullptr;
};

inline constexpr int kCloseCrossImage = 64;

class TResourceForm : public QObject {
 public:
  explicit TResourceForm(QObject* owner = nullptr);
  ~TResourceForm() override;

  KxImageList ltree_imgs{16, 16, this};
  KxImageList menu_imgs{16, 16, this};
  KxImageList side_menu_imgs{16, 16, this};
  KxImageList vcs_tree_imgs{16, 16, this};
  KxImageList users_imgs{16, 16, this};
  KxImageList ilsImages{16, 16, this};
  KxImageList MainToolbar{26, 26, this};
  KxImageList LargeIcons_Regular{32, 32, this};
  KxImageList LargeIcons_Selected{32, 32, this};
  KxImageList LargeIcons_Hover{32, 32, this};
  KxImageList SideBar_Regular{45, 45, this};
  KxImageList SideBar_Selected{45, 45, this};
  KxImageList SideBar_Hover{45, 45, this};
  KxImageList imglstTypes{16, 16, this};
  KxImageList ds_Images{16, 16, this};

  KxGridStyle cxStyleContentOdd;
  KxGridStyle cxStyleContent;
  KxGridStyle cxStyleSelection;
  KxGridStyle cxStyleIncSearch;
  KxGridStyle cxStyleBackground;
  KxGridStyle cxStyleGroup;
  KxGridStyle cxStyleHeader;
  KxGridStyle cxStyleInactive;
  KxGridStyle cxStyleContentEven;

  const KxGridStyleSheet& cxGridViewStyleSheet() const { return styleSheet_; }

  // The grid styles' colours from the style (odd rows: the grid background lightened by 32 on each
  // component, capped at 255), their fonts the style font.
  void ColourFromStyle(const TKxStyleObject& style);

 private:
  KxGridStyleSheet styleSheet_;
};

// The module's instance; null outside the UI module's life.
TResourceForm* ResourceForm();
// The UI module's start (made with the application as owner, coloured from the global style) and
// end steps.
void CreateResourceForm();
void FreeResourceForm();

// Gives the view the grid style sheet of the resource module: the palette (even rows the base,
// odd rows the alternate base, the content text, the selection and, while the view is inactive,
// the inactive style as highlight, the background as window), alternating rows, the content font,
// and the header style to its header views. Nothing without a view or a resource module.
void ApplyGridStyleSheet(QAbstractItemView* view);
void ApplyGridStyleSheet(QAbstractItemView* view, const KxGridStyleSheet& sheet);
