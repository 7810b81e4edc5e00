/*
 * Checks window messages carried as Qt events. KxSendMessage delivers during the call and returns
 * the receiver's result, while KxPostMessage queues until posted events are sent. Receiver records
 * each message and answers with its number plus one. A null target gives 0 or false.
 */
#include "ui/forms/kx_message.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <vector>

namespace {

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class Receiver : public QWidget {
 public:
  std::vector<Received> received;

 protected:
  bool event(QEvent* event) override {
    // Events of other types must go to QWidget, and the cast below is valid only for this one.
    if (event->type() != KxMessageEvent::EventType()) return QWidget::event(event);
    auto* message = static_cast<KxMessageEvent*>(event);
    received.push_back({message->Message(), message->WParam(), message->LParam()});
    // Differs from the 0 of an unanswered message: 0x04F1 gives 0x04F2.
    message->SetResult(LRESULT(message->Message()) + 1);
    return true;
  }
};

TEST(KxMessage, SendDeliversAtOnceAndReturnsTheResult) {
  Receiver receiver;
  EXPECT_EQ(KxSendMessage(&receiver, 0x04F1, 7, -3), LRESULT(0x04F2));
  ASSERT_EQ(receiver.received.size(), 1u);
  EXPECT_EQ(receiver.received[0].message, 0x04F1u);
  EXPECT_EQ(receiver.received[0].wParam, WPARAM(7));
  EXPECT_EQ(receiver.received[0].lParam, LPARAM(-3));
  EXPECT_EQ(KxSendMessage(nullptr, 1, 0, 0), LRESULT(0));
}

TEST(KxMessage, PostQueuesUntilEventsAreProcessed) {
  Receiver receiver;
  EXPECT_TRUE(KxPostMessage(&receiver, 32978, 1, 2));
  EXPECT_TRUE(KxPostMessage(&receiver, 1267, 3, 4));
  EXPECT_TRUE(receiver.received.empty());
  QCoreApplication::sendPostedEvents(&receiver);
  ASSERT_EQ(receiver.received.size(), 2u);
  // Posted messages arrive in the order they were posted.
  EXPECT_EQ(receiver.received[0].message, 32978u);
  EXPECT_EQ(receiver.received[1].message, 1267u);
  EXPECT_FALSE(KxPostMessage(nullptr, 1, 0, 0));
}

TEST(KxMessage, AWidgetThatDoesNotAnswerGivesZero) {
  QWidget plain;
  EXPECT_EQ(KxSendMessage(&plain, 0x8002, 0, 0), LRESULT(0));
  // All messages share one event type, whatever their number.
  EXPECT_EQ(KxMessageEvent::EventType(), KxMessageEvent(1, 0, 0).type());
}

}  // namespace
