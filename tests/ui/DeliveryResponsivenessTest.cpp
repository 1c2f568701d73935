// A long delivery through the program's own windows: the progress window
// shows where it is and the program keeps running its events meanwhile.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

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

TEST(DeliveryResponsivenessTest, TenThousandRecipientsLeaveTheProgramResponsive) {
    test::CTempWorkingFolder folder;
    QWidget window;
    auto* input = new QWidget(&window);
    (new QVBoxLayout(&window))->addWidget(input);
    window.show();
    CQtOperatorUi ui(window, *input);
    CEngineContext context(folder.Ini(), ui);
    context.settings.smtpServer = "127.0.0.1";
    context.settings.emailAddress = "list@example.org";
    context.settings.logging = 0;
    context.settings.timeOut = 30;
    test::WriteFile("LRWTemp1.txt", "*****\nDate:  d\r\nSubject: Hello\r\n\r\nbody\r\n");
    CMemberLists lists(ui);
    for (int i = 0; i < 10000; ++i) {
        lists.list.members.push_back(
            CMember{"m" + std::to_string(i) + "@example.org", "", kStatusActive, ""});
    }
    CServerConnection connection(context);
    CSmtpTransaction smtp(context, connection);
    CListDistributor distributor(context, lists, smtp);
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

}  // namespace
}  // namespace lorrow::ui
