// Image lists, the help hook, modal results and modal runs, and the marks of widgets that paint
// their own texts.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QTimer>

#include "translate/replace_title.h"
#include "ui/forms/help_hook.h"
#include "ui/forms/kx_image_list.h"
#include "ui/forms/modal_result.h"
#include "ui/forms/modal_runner.h"
#include "ui/forms/own_texts.h"
#include "ui/forms/form_helpers.h"
#include "ui/forms/replace_in_component.h"

namespace {

TEST(KxImageList, EveryChangeIsSignalledAndBadIndexesChangeNothing) {
  KxImageList list(16, 12);
  int changes = 0;
  QObject::connect(&list, &KxImageList::Changed, [&] { ++changes; });
  QPixmap image(16, 12);
  image.fill(Qt::red);
  EXPECT_EQ(list.Add(image), 0);
  EXPECT_EQ(list.Add(image), 1);
  // The third signal, after one for each Add. The refused indexes 2 and -1 below send none.
  EXPECT_TRUE(list.Replace(1, QPixmap(16, 12)));
  EXPECT_FALSE(list.Replace(2, image));
  EXPECT_FALSE(list.Replace(-1, image));
  EXPECT_EQ(changes, 3);
  // An index out of range gives a null pixmap, not an error.
  EXPECT_TRUE(list.Image(5).isNull());
  EXPECT_EQ(list.Image(0).toImage().pixelColor(0, 0), QColor(Qt::red));
  list.Clear();
  // The list is already empty, so this sends no signal: the count goes from 3 to 4, not 5.
  list.Clear();
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Width(), 16);
  EXPECT_EQ(list.Height(), 12);
}

TEST(KxHelp, TheInstalledHandlerGetsTheContextAndNoneSaysSo) {
  std::vector<int> opened;
  // The setter returns the handler it replaces, which is put back at the end because the hook is
  // global.
  KxHelpHandler previous = KxSetHelpHandler([&](int context) { opened.push_back(context); });
  EXPECT_TRUE(KxOpenHelp(55));
  // A negative context is passed on like any other; the answer only tells that a handler was
  // there.
  EXPECT_TRUE(KxOpenHelp(-1));
  KxSetHelpHandler(nullptr);
  EXPECT_FALSE(KxOpenHelp(3));
  KxSetHelpHandler(std::move(previous));
  EXPECT_EQ(opened, (std::vector<int>{55, -1}));
}

TEST(KxModalResult, ZeroKeepsADialogOpenAnyOtherValueEndsIt) {
  for (int value : {mrNone, mrOk, mrCancel, mrNo}) {
    QDialog dialog;
    dialog.show();
    KxSetModalResult(&dialog, value);
    // mrNone is stored as the result too, but leaves the dialog visible.
    EXPECT_EQ(dialog.isVisible(), value == mrNone) << value;
    EXPECT_EQ(dialog.result(), value) << value;
  }
  // A plain widget has no modal result, so it stays open, and null is accepted.
  QWidget window;
  window.show();
  KxSetModalResult(&window, mrOk);
  KxSetModalResult(nullptr, mrOk);
  EXPECT_TRUE(window.isVisible());
}

TEST(KxModalRunner, TheInstalledRunnerAnswersAndTheDefaultRunsExec) {
  QDialog dialog;
  // This runner answers without starting a loop. The property marks the dialog it was given.
  KxModalRunner previous = SetModalRunner([](QDialog& shown) {
    shown.setProperty("seen", true);
    return mrRetry;
  });
  EXPECT_EQ(KxRunModal(dialog), mrRetry);
  EXPECT_TRUE(dialog.property("seen").toBool());

  // Installing null brings back the default runner.
  SetModalRunner(nullptr);
  // The default runs the dialog's own loop, which the dialog itself ends.
  QTimer::singleShot(0, &dialog, [&] { dialog.done(mrYes); });
  EXPECT_EQ(KxRunModal(dialog), mrYes);
  SetModalRunner(std::move(previous));
}

// Carries both marks, to show that each helper calls the widget's own method for its text or font.
class OwnTextsWidget : public QWidget, public IOwnTexts, public IStyleFontTaker {
 public:
  using QWidget::QWidget;
  QString caption = QStringLiteral("Alpha item");
  int fontsTaken = 0;
  void ReplaceOwnTexts(const Replacer& replace) override { caption = replace(caption); }
  void TakeStyleFont() override { ++fontsTaken; }
};

TEST(OwnTexts, ReplaceInComponentHandsThemTheirTextsWithoutDescending) {
  OwnTextsWidget widget;
  // Its text matches the pair exactly, so it would turn into "Beta" if the replacement went on
  // into the children.
  auto* child = new QLabel(QStringLiteral("Alpha"), &widget);
  TKxReplaceTitleObject replacer;
  replacer.AddPair(u"Alpha", u"Beta");
  ReplaceInComponent(replacer, &widget);
  // The pair also applies inside a longer text: only the word changes.
  EXPECT_EQ(widget.caption, QStringLiteral("Beta item"));
  EXPECT_EQ(child->text(), QStringLiteral("Alpha"));
  ApplyStyleToComponent(&widget);
  EXPECT_EQ(widget.fontsTaken, 1);
}

}  // namespace
