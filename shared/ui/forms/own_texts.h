// Marks of widgets that paint texts of their own instead of holding child widgets that show them.
// The form helpers find them by dynamic_cast:
//   - ReplaceInComponent hands an IOwnTexts its texts to replace and does not descend into it;
//   - ApplyStyleToComponent gives an IStyleFontTaker the style font (ApplyControlFont) through
//     TakeStyleFont.
#pragma once

#include <QString>
#include <functional>

class IOwnTexts {
 public:
  using Replacer = std::function<QString(const QString&)>;
  virtual void ReplaceOwnTexts(const Replacer& replace) = 0;

 protected:
  ~IOwnTexts() = default;
};

class IStyleFontTaker {
 public:
  virtual void TakeStyleFont() = 0;

 protected:
  ~IStyleFontTaker() = default;
};
