/*
 * Checks how a form is finished and how it closes. AfterConstruction styles the child controls,
 * emits OnCreate and then replaces titles, once only, whether it is called directly or through
 * Qt's polishing. A posted close request ends a modal form with mrCancel and goes on to its owner.
 * The title pairs are shared by the whole process, so the fixture clears them after each test.
 */
#include "ui/forms/kx_base_form.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include "support/qt/ui_test_support.h"
#include "translate/replace_title.h"
#include "ui/forms/kx_message.h"
#include "ui/forms/modal_result.h"
#include "ui/style/color_word.h"
#include "ui/style/flat_control.h"
#include "ui/style/kx_style_object.h"

namespace {

class FlatProbe : public QWidget, public IFlatControl {
 public:
  using QWidget::QWidget;
  void UpdateStyle() override { ++updates; }
  int updates = 0;
};

// A form whose constructor ends with the after-construction steps, as derived forms do.
class ProbeForm : public TKxBaseForm {
 public:
  // The children must exist before AfterConstruction, which styles them and replaces their titles.
  // With finish false the form stays unfinished until someone calls it or the form is polished.
  explicit ProbeForm(QWidget* owner = nullptr, bool finish = true) : TKxBaseForm(owner) {
    probe = new FlatProbe(this);
    label = new QLabel(QStringLiteral("Alpha"), this);
    if (finish) AfterConstruction();
  }
  FlatProbe* probe;
  QLabel* label;
};

// Records the window messages it receives.
class MessageRecorder : public QWidget {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Message> messages;

 protected:
  bool event(QEvent* event) override {
    // The type check must come first, as the cast below relies on it.
    if (event->type() == KxMessageEvent::EventType()) {
      auto* message = static_cast<KxMessageEvent*>(event);
      messages.push_back({message->Message(), message->WParam(), message->LParam()});
      return true;
    }
    return QWidget::event(event);
  }
};

class BaseFormTest : public ::testing::Test {
 protected:
  // This body runs before module_ is destroyed, so the pairs are cleared first.
  ~BaseFormTest() override { TitleReplacer().Clear(); }
  kxtest::UiModuleScope module_;
};

TEST_F(BaseFormTest, AnOwnedFormIsAWindowOfItsOwnInButtonFaceWithTheFormFont) {
  QWidget owner;
  TKxBaseForm form(&owner);
  EXPECT_EQ(form.parentWidget(), &owner);
  // Qt embeds a widget in its parent unless a window flag is set.
  EXPECT_TRUE(form.isWindow());
  EXPECT_EQ(form.windowType(), Qt::Window);
  EXPECT_NE(form.windowType(), Qt::Tool);
  EXPECT_EQ(form.palette().color(QPalette::Window), ColorWordToQColor(clBtnFace));
  EXPECT_EQ(form.font().family(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_EQ(form.Style(), GlobalStyleObject());
  EXPECT_FALSE(form.Constructed());
}

TEST_F(BaseFormTest, AfterConstructionStylesCreatesAndThenReplacesTitlesOnce) {
  TitleReplacer().AddPair(u"Alpha", u"Beta");
  ProbeForm form(nullptr, false);
  std::vector<QString> labelAtCreation;
  // Records the label at the moment of the signal: "Alpha" there and "Beta" at the end prove that
  // titles are replaced after OnCreate.
  QObject::connect(&form, &TKxBaseForm::OnCreate, [&] { labelAtCreation.push_back(form.label->text()); });
  form.AfterConstruction();
  // Neither this second call nor the polishing may style again, so updates stays at 1.
  form.AfterConstruction();
  form.ensurePolished();
  EXPECT_TRUE(form.Constructed());
  EXPECT_EQ(form.probe->updates, 1);
  EXPECT_EQ(labelAtCreation, std::vector<QString>{QStringLiteral("Alpha")});
  EXPECT_EQ(form.label->text(), QStringLiteral("Beta"));
  QFont styled = form.font();
  // Applying the style font again must change nothing, which shows the form already has it.
  GlobalStyleObject()->ApplyStyleFont(styled);
  EXPECT_EQ(form.font(), styled);
}

TEST_F(BaseFormTest, AFormThatDoesNotFinishItselfIsFinishedWhenPolished) {
  TitleReplacer().AddPair(u"Alpha", u"Beta");
  ProbeForm form(nullptr, false);
  EXPECT_EQ(form.label->text(), QStringLiteral("Alpha"));
  form.ensurePolished();
  EXPECT_TRUE(form.Constructed());
  EXPECT_EQ(form.probe->updates, 1);
  EXPECT_EQ(form.label->text(), QStringLiteral("Beta"));
}

TEST_F(BaseFormTest, TheCloseRequestClosesEveryModalFormUpTheOwnerChain) {
  ProbeForm a;
  ProbeForm b(&a);
  int bResult = -1;
  // The outer timer fires inside a.exec() and runs b.exec() nested in it; the inner timer posts
  // the request once that loop runs. b ends first, and a can return only after it.
  QTimer::singleShot(0, &a, [&] {
    QTimer::singleShot(0, &b, [&] { KxPostMessage(&b, kCloseRequestMessage, 7, 9); });
    bResult = b.exec();
  });
  EXPECT_EQ(a.exec(), mrCancel);
  EXPECT_EQ(bResult, mrCancel);
}

TEST_F(BaseFormTest, ANonModalOwnerPassesTheRequestOnAndStaysOpen) {
  MessageRecorder root;
  ProbeForm a(&root);
  a.show();
  ProbeForm b(&a);
  QTimer::singleShot(0, &b, [&] { KxPostMessage(&b, kCloseRequestMessage, 7, 9); });
  EXPECT_EQ(b.exec(), mrCancel);
  // The request reached A, which posted it on to its owner.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(root.messages.size(), 1u);
  EXPECT_EQ(root.messages[0].message, kCloseRequestMessage);
  EXPECT_EQ(root.messages[0].wParam, 7u);
  EXPECT_EQ(root.messages[0].lParam, 9);
  EXPECT_TRUE(a.isVisible());
  // Still 0: passing the request on did not end A.
  EXPECT_EQ(a.result(), 0);
}

TEST_F(BaseFormTest, OtherMessagesTakeTheNormalCourse) {
  ProbeForm form;
  form.show();
  EXPECT_EQ(KxSendMessage(&form, kCloseRequestMessage + 1, 0, 0), 0);
  EXPECT_TRUE(form.isVisible());
}

}  // namespace
