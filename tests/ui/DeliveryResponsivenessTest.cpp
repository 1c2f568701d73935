// A long delivery through the program's own windows: the progress window
// shows where it is and the program keeps running its events meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <map>

#include "core/EngineContext.h"
#include "mail/ServerConnection.h"
#include "mail/SmtpTransaction.h"
#include "platform/Socket.h"
#include "processing/ListDistributor.h"
#include "processing/OutgoingQueue.h"
#include "store/MemberLists.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TempFolder.h"
#include "ui/ProgressDialog.h"
#include "ui/QtOperatorUi.h"

namespace lorrow::ui {
namespace {

// A list of 10,000 members delivered to through the program's own windows.
class DeliveryResponsivenessTest : public ::testing::Test {
protected:
    static constexpr int kMembers = 10000;

    DeliveryResponsivenessTest() {
        (new QVBoxLayout(&window))->addWidget(input);
        window.show();
        context.settings.smtpServer = "127.0.0.1";
        context.settings.emailAddress = "list@example.org";
        context.settings.logging = 0;
        context.settings.timeOut = 30;
        context.log.PrepareLogFile();
        test::WriteFile("LRWTemp1.txt", "*****\nDate:  d\r\nSubject: Hello\r\n\r\nbody\r\n");
        for (int i = 0; i < kMembers; ++i) {
            lists.list.members.push_back(
                CMember{"m" + std::to_string(i) + "@example.org", "", kStatusActive, ""});
        }
    }

    test::CTempWorkingFolder folder;
    QWidget window;
    QWidget* input = new QWidget(&window);
    CQtOperatorUi ui{window, *input};
    CEngineContext context{folder.Ini(), ui};
    CMemberLists lists{ui};
    CServerConnection connection{context};
    CSmtpTransaction smtp{context, connection};
    CListDistributor distributor{context, lists, smtp};
};

TEST_F(DeliveryResponsivenessTest, TenThousandRecipientsLeaveTheProgramResponsive) {
    test::CScriptedPeer peer;
    peer.AutoSmtp();
    peer.Start();
    lorrow::testing::RedirectPort(kSmtpPort, peer.Port());

    // A timer of the program's, as the check timer or a click would be,
    // and what the progress window shows while it runs.
    int ticks = 0;
    int ticksWhileShown = 0;
    QString lastStatus;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (auto* view = window.findChild<CProgressDialog*>(); view != nullptr && view->isVisible()) {
            ++ticksWhileShown;
            lastStatus = view->StatusText();
        }
    });
    timer.start(5);
    QElapsedTimer delivery;
    delivery.start();
    ASSERT_TRUE(distributor.SendMsg(kListPost, "", "LRWTemp1.txt", " Hello", ""));
    const qint64 milliseconds = delivery.elapsed();
    timer.stop();
    peer.WaitDone();
    lorrow::testing::ClearPortRedirects();

    EXPECT_EQ(peer.Transactions().size(), 100u);
    // Events ran throughout, on average at least every 100 ms (the program
    // dispatches about every 15 ms), not once per batch or at the end.
    EXPECT_GE(ticks, 3);
    EXPECT_GE(ticks, milliseconds / 100 - 1) << milliseconds << " ms";
    // A delivery that lasts shows its window, with the latest status.
    if (milliseconds > CProgressDialog::kShowDelayMilliseconds + 100) {
        EXPECT_GT(ticksWhileShown, 0);
        EXPECT_TRUE(lastStatus.startsWith("(") || lastStatus.startsWith("RCPT") ||
                    lastStatus.startsWith("MAIL") || lastStatus.startsWith("Sending") ||
                    lastStatus.startsWith("Preparing"))
            << lastStatus.toStdString();
    }
    EXPECT_EQ(window.findChild<CProgressDialog*>(), nullptr);
    EXPECT_TRUE(input->isEnabled());
}

TEST_F(DeliveryResponsivenessTest, CancelStopsALongDeliveryAndTheNextOneGoesOnWhereItStopped) {
    int boxes = 0;
    std::string boxText;
    std::map<std::string, int> got;
    auto count = [&](const test::CScriptedPeer& peer) {
        for (const test::CReceivedTransaction& t : peer.Transactions()) {
            for (const std::string& to : t.recipients) {
                ++got[to];
            }
        }
    };
    {
        // A server slow enough that the window appears long before the end.
        test::CScriptedPeer peer;
        peer.AutoSmtp().AnswerSlowly(1);
        peer.Start();
        lorrow::testing::RedirectPort(kSmtpPort, peer.Port());
        bool clicked = false;
        QTimer operatorHand;
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            auto* view = window.findChild<CProgressDialog*>();
            if (!clicked && view != nullptr && view->isVisible() && view->CancelButton()->isVisible()) {
                clicked = true;
                view->CancelButton()->click();
            }
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++boxes;
                for (QLabel* label : box->findChildren<QLabel*>()) {
                    boxText += label->text().toStdString() + "|";
                }
            }
        });
        operatorHand.start(20);
        QElapsedTimer delivery;
        delivery.start();
        EXPECT_FALSE(distributor.SendMsg(kListPost, "", "LRWTemp1.txt", " Hello", ""));
        operatorHand.stop();
        EXPECT_TRUE(clicked);
        // It stopped soon after the click, long before the server was done.
        EXPECT_LT(delivery.elapsed(), 10000);
        peer.WaitDone();
        lorrow::testing::ClearPortRedirects();
        count(peer);
    }
    EXPECT_EQ(boxes, 0) << boxText.substr(0, 300);
    const int position = CListDistributor::ReadListIndex("LRWTemp1.txt");
    EXPECT_GT(position, 0);
    EXPECT_LT(position, kMembers);
    EXPECT_LT(got.size(), static_cast<size_t>(kMembers));
    EXPECT_NE(test::ReadFile("QKLog.txt").find("The delivery of LRWTemp1.txt was cancelled"), std::string::npos);
    EXPECT_EQ(window.findChild<CProgressDialog*>(), nullptr);
    EXPECT_TRUE(input->isEnabled());
    {
        test::CScriptedPeer peer;
        peer.AutoSmtp();
        peer.Start();
        lorrow::testing::RedirectPort(kSmtpPort, peer.Port());
        EXPECT_TRUE(distributor.SendMsg(kListPost, "", "LRWTemp1.txt", " Hello", ""));
        peer.WaitDone();
        lorrow::testing::ClearPortRedirects();
        count(peer);
    }
    // Everyone once: the batch cut short had not reached its end line.
    EXPECT_EQ(got.size(), static_cast<size_t>(kMembers));
    for (const auto& [to, times] : got) {
        EXPECT_EQ(times, 1) << to;
    }
}

}  // namespace
}  // namespace lorrow::ui
