// Where the rich-text editor gets its formatting toolbar: a maker installed by the unit that has
// the toolbar. The editor makes one when it gains the focus and drops it when the focus leaves;
// with no maker installed no toolbar appears.
#pragma once

#include <functional>
#include <memory>

class TKxCustomRichTextEditor;

// The toolbar as the editor drives it. The dock position is a dock alignment: 0 none, 1 top,
// 2 bottom, 3 left, 4 right.
class IRichEditToolbar {
 public:
  virtual ~IRichEditToolbar() = default;
  virtual int DockPosition() const = 0;
  virtual void SetDockPosition(int position) = 0;
  virtual bool Shown() const = 0;
  virtual void SetShown(bool shown) = 0;
  // Hides the toolbar before the editor frees it.
  virtual void Hide() = 0;
};

// Makes the toolbar for the editor (its owner), placed on the editor's parent, its actions enabled
// for the editor.
using RichEditToolbarMaker = std::function<std::unique_ptr<IRichEditToolbar>(TKxCustomRichTextEditor& editor)>;

// Installs the maker (an empty one uninstalls it). Use on the UI thread.
void SetRichEditToolbarMaker(RichEditToolbarMaker maker);
const RichEditToolbarMaker& RichEditToolbarMakerInstalled();
