/*
 * Checks helpers that work on widget trees, fonts and focus: styling a component with its
 * descendants, applying the font of the interface language, finding the focused control, and
 * reporting to the global context that a form's active control is left. LanguageStart sets the
 * language the font helpers go by, so it has to live through the calls. The styling tests keep it
 * in a fixture beside the started UI module.
 */
#include "ui/forms/form_helpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSplitter>
#include <QVBoxLayout>

#include "shared/translate/language_start.h"
#include "support/debug_output_capture.h"
#include "support/qt/global_context_double.h"
#include "ui/context/global_zn_context.h"
#include "ui/style/flat_control.h"
#include "ui/style/kx_style_object.h"
#include "ui/ui_module.h"

namespace {

using kxtest::LanguageStart;

class FlatWidget : public QWidget, public IFlatControl {
 public:
  using QWidget::QWidget;
  int updates = 0;
  void UpdateStyle() override { ++updates; }
};

// The UI module started on a German interface for one test.
class UiModuleFixture : public testing::Test {
 protected:
  // The member is built before this body runs, so the module starts under the chosen language; it
  // also ends before the member is destroyed.
  UiModuleFixture() : language_(0x0407) { SharedUiModuleStart(); }
  ~UiModuleFixture() override { SharedUiModuleEnd(); }

 private:
  LanguageStart language_;
};

QSplitter* AddSplitter(QWidget& form, int handleWidth) {
  auto* splitter = new QSplitter(Qt::Vertical, &form);
  splitter->addWidget(new QWidget);
  splitter->addWidget(new QWidget);
  splitter->setHandleWidth(handleWidth);
  return splitter;
}

QColor HandleColour(QSplitter& splitter) {
  // Qt keeps a hidden handle at index 0; the visible one between the two widgets is index 1.
  QSplitterHandle* handle = splitter.handle(1);
  return handle->palette().color(handle->backgroundRole());
}

using ApplyStyleToComponentTest = UiModuleFixture;

TEST_F(ApplyStyleToComponentTest, StylesFlatControlsSplittersAndLabelsOfAForm) {
  QWidget form;
  QPalette palette = form.palette();
  // An unusual colour, so that finding it on the handle proves it was taken from the form.
  palette.setColor(form.backgroundRole(), QColor(1, 2, 3));
  form.setPalette(palette);
  auto* flat = new FlatWidget(&form);
  QSplitter* splitter = AddSplitter(form, 5);
  // Lies below the splitter's first pane, so it is styled only if the pass descends through the
  // splitter.
  auto* label = new QLabel(QStringLiteral("label"), splitter->widget(0));
  label->setFont(QFont(QStringLiteral("Tahoma"), 15));

  ApplyStyleToComponent(&form);
  EXPECT_EQ(flat->updates, 1);
  EXPECT_EQ(HandleColour(*splitter), QColor(1, 2, 3));
  // Qt fills a child widget's background from its palette only with this flag on.
  EXPECT_TRUE(splitter->handle(1)->autoFillBackground());
  EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
  EXPECT_EQ(label->font().pointSize(), 8);
}

TEST_F(ApplyStyleToComponentTest, AThinSplitterTakesTheFixedColour) {
  QWidget form;
  QSplitter* splitter = AddSplitter(form, 2);
  // A handle 2 wide gets the fixed colour where one 5 wide took the form's. In hex the word is
  // B1A9A3 with red in the low byte: A3 is 163, A9 is 169, B1 is 177.
  ApplyStyleToComponent(splitter);
  // The colour word 11643299: red 163, green 169, blue 177.
  EXPECT_EQ(HandleColour(*splitter), QColor(163, 169, 177));
}

TEST_F(ApplyStyleToComponentTest, AFlatControlItselfAndNullAreHandled) {
  FlatWidget flat;
  ApplyStyleToComponent(&flat);
  ApplyStyleToComponent(nullptr);
  EXPECT_EQ(flat.updates, 1);
}

TEST(ApplyLanguageFont, GivesTheForcedFontAndSize) {
  LanguageStart start(0x0411);
  QFont font(QStringLiteral("Tahoma"), 20);
  // Starts at 0, so the 128 below comes from the call.
  int32_t charset = 0;
  ApplyLanguageFont(font, &charset);
  EXPECT_EQ(font.family().toStdU16String(), GetLanguageFontName(u"x"));
  EXPECT_EQ(font.pointSize(), 9);
  EXPECT_EQ(charset, 128);
}

TEST(ApplyLanguageFont, KeepsTheNameWhenNoFontIsForced) {
  LanguageStart start(0x0409);
  QFont font(QStringLiteral("Tahoma"), 20);
  // The charset argument can be left out. Only the name is kept here; the size still goes from 20
  // to 8.
  ApplyLanguageFont(font);
  EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
  EXPECT_EQ(font.pointSize(), 8);
}

TEST(GetFocusedControl, AnswersTheFocusedLineEdit) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new QLineEdit(&window);
  auto* second = new QLineEdit(&window);
  layout->addWidget(first);
  layout->addWidget(second);
  window.show();
  window.activateWindow();
  // Qt gives keyboard focus only within the active window, so this comes before the focus is
  // checked.
  QApplication::setActiveWindow(&window);
  second->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(GetFocusedControl(), second);
  window.close();
}

TEST(GetFocusedControl, NoWindowNoControl) {
  QCoreApplication::processEvents();
  EXPECT_EQ(GetFocusedControl(), nullptr);
}

TEST(ContextExitActiveControl, ReachesTheInstalledContextWithTheForm) {
  CComPtr<kxtest::GlobalContextDouble> context = kxtest::MakeFake<kxtest::GlobalContextDouble>();
  SetGlobalZnContext(context);
  QWidget form;
  ContextExitActiveControl(&form);
  // Null is not filtered out: the context receives it as a second entry.
  ContextExitActiveControl(nullptr);
  EXPECT_EQ(context->exitedForms, (std::vector<QWidget*>{&form, nullptr}));
  // Takes the global context away again, as the next test counts on there being none.
  SetGlobalZnContext(nullptr);
}

TEST(ContextExitActiveControl, WithoutAContextOnlyWarns) {
  kx::test::DebugOutputCapture output;
  QWidget form;
  // Must return normally without a context to call.
  ContextExitActiveControl(&form);
  EXPECT_TRUE(output.Saw(u"Warning: global Zn context is not initialized!"));
}

}  // namespace
