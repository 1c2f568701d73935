// The NetworkManager backend against python3-dbusmock's NetworkManager
// template on a private bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <mutex>

#include "DialService.h"
#include "ErrorBox.h"
#include "NmBus.h"
#include "NmService.h"
#include "QKDial.h"

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kDaemon = QStringLiteral("/usr/bin/dbus-daemon");
const QString kMockPath = QStringLiteral("/org/freedesktop");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
// This has to be the path the mock gives to the device that SetUp adds as "eth0". Activations name
// it, and the progress signals are sent from it.
const QString kDevicePath = QStringLiteral("/org/freedesktop/NetworkManager/Devices/eth0");

// What the dial's notifier was told, from whichever thread.
std::mutex reportsLock;
// Record is a plain function without an object to write to, so the list stands at file scope. It
// therefore outlives a test, and SetUp has to empty it.
std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;

// The first argument is ignored; a report is kept as its state and error. The lock is needed
// because the notifier may run on another thread than the test.
void Record(unsigned int, std::uint32_t state, std::uint32_t error) {
    std::lock_guard<std::mutex> guard(reportsLock);
    reports.emplace_back(state, error);
}

// Returns a copy made under the lock, so a test can compare it while further reports come in.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Reports() {
    std::lock_guard<std::mutex> guard(reportsLock);
    return reports;
}

// Waits (dispatching events) until `done` holds; false after 10 seconds.
template <typename Condition>
bool WaitFor(Condition done) {
    // The condition is tested before the clock, so one that already holds returns at once. Running
    // the event loop lets process output and queued events arrive, and the short sleep keeps the
    // wait from taking a whole processor.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Each test gets its own bus daemon and its own mock, started in that order because the mock has
// to find the bus. The test's connection, the mock device and the box hook follow. Where a tool is
// missing, the tests are skipped rather than failed.
class NmServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(kDaemon)) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0) {
            GTEST_SKIP() << "python3-dbusmock is not installed";
        }
        // The daemon writes its address to standard output, where it is read below. Without
        // forking it stays a child of this process, so TearDown can kill it.
        daemon.start(kDaemon, {QStringLiteral("--session"), QStringLiteral("--print-address"),
                               QStringLiteral("--nofork")});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        // Waiting for a whole line matters, as reading earlier could give a cut-off address.
        ASSERT_TRUE(WaitFor([this] { return daemon.canReadLine(); })) << "the private bus did not start";
        address = QString::fromUtf8(daemon.readLine()).trimmed();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The mock is told to use the system bus, and this variable makes that the private one.
        // The machine's own NetworkManager is thus left alone.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
        mock.setProcessEnvironment(environment);
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                             QStringLiteral("--template"), QStringLiteral("networkmanager")});
        ASSERT_TRUE(mock.waitForStarted(5000));

        // The connection's name contains the address, so it differs for each daemon; Qt would hand
        // back an existing connection for a name already in use. TearDown builds the same name to
        // close it.
        bus = QDBusConnection::connectToBus(address, QStringLiteral("test-") + address);
        ASSERT_TRUE(bus.isConnected());
        // A started process does not yet own its bus name, and calls sent before that would fail.
        ASSERT_TRUE(WaitFor([this] {
            return bus.interface()->isServiceRegistered(qkdial::nm::kService).value();
        })) << "the NetworkManager mock did not start";
        // The nested settings map can travel in a message only once its types are registered, so
        // this comes before the first AddProfile.
        qkdial::nm::RegisterTypes();
        ASSERT_TRUE(MockCall(kMockPath, QStringLiteral("AddEthernetDevice"),
                             {QStringLiteral("eth0"), QStringLiteral("eth0"), 30}));
        {
            std::lock_guard<std::mutex> guard(reportsLock);
            reports.clear();
        }
        qkdial::SetMessageBoxHook([this](const qkdial::CShownBox& box) { boxes.push_back(box); });
    }

    void TearDown() override {
        // The hook captures this fixture, so it has to go before the fixture does. The service is
        // dropped before the connections are closed and the processes killed.
        qkdial::SetMessageBoxHook({});
        qkdial::SelectService(nullptr);
        QDBusConnection::disconnectFromBus(QStringLiteral("test-") + address);
        QDBusConnection::disconnectFromBus(QStringLiteral("qkdial-") + address);
        // This also runs after a skipped or failed SetUp, when one or both processes may never
        // have started; hence the check of the state. The mock goes before the bus it is connected
        // to.
        for (QProcess* process : {&mock, &daemon}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // A failed call is marked as a test failure here, with the bus error's text. The result lets
    // SetUp stop as well, since the tests cannot work without the device.
    bool MockCall(const QString& path, const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(qkdial::nm::kService, path, kMock, method);
        call.setArguments(arguments);
        const QDBusMessage reply = bus.call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Emits a signal of unsigned numbers from a mock object.
    void Emit(const QString& path, const QString& interface, const QString& name, const QList<uint>& values) {
        QVariantList arguments;
        for (uint value : values) {
            // The mock takes the signal's arguments as a list of variants, so each number is
            // wrapped in one.
            arguments << QVariant::fromValue(QDBusVariant(value));
        }
        // The signature has one 'u' for each value: three values give "uuu".
        MockCall(path, QStringLiteral("EmitSignal"),
                 {interface, name, QString(values.size(), QLatin1Char('u')), arguments});
    }

    // Returns the object path of the new profile, which Activate and calls on the profile need. If
    // the call fails, the test is marked as failed and the path is empty.
    QString AddProfile(const QString& id, const QString& type) {
        qkdial::nm::CSettingsMap settings;
        settings[QStringLiteral("connection")] = {{QStringLiteral("id"), id}, {QStringLiteral("type"), type}};
        const QDBusMessage reply =
            qkdial::nm::Call(bus, qkdial::nm::kSettingsPath, qkdial::nm::kSettings,
                             QStringLiteral("AddConnection"), {QVariant::fromValue(settings)});
        EXPECT_TRUE(qkdial::nm::IsReply(reply)) << qPrintable(reply.errorMessage());
        return reply.arguments().value(0).value<QDBusObjectPath>().path();
    }

    void Activate(const QString& profile) {
        // The last argument, "/", is D-Bus's way of passing no object where a path is required.
        const QDBusMessage reply = qkdial::nm::Call(
            bus, qkdial::nm::kManagerPath, qkdial::nm::kManager, QStringLiteral("ActivateConnection"),
            {QVariant::fromValue(QDBusObjectPath(profile)), QVariant::fromValue(QDBusObjectPath(kDevicePath)),
             QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))});
        EXPECT_TRUE(qkdial::nm::IsReply(reply)) << qPrintable(reply.errorMessage());
    }

    // Makes activations stop at "activating", for the test to drive on.
    void MakeActivationSlow() {
        // Replaces the template's method with a Python snippet. It adds an active connection for
        // the profile in args[0], with state 1, and returns its path. The name 'Slow' ends that
        // path, so the tests that send signals from it have to use the same name.
        MockCall(qkdial::nm::kManagerPath, QStringLiteral("AddMethod"),
                 {qkdial::nm::kManager, QStringLiteral("ActivateConnection"), QStringLiteral("ooo"),
                  QStringLiteral("o"),
                  QStringLiteral("ret = dbus.ObjectPath(objects['/org/freedesktop'].AddActiveConnection("
                                 "['%1'], args[0], '/', 'Slow', dbus.UInt32(1)))")
                      .arg(kDevicePath)});
    }

    std::string List(void (*list)(char*, int)) {
        char buffer[255];
        list(buffer, sizeof buffer);
        return buffer;
    }

    QProcess daemon;
    QProcess mock;
    QString address;
    // QDBusConnection has no default constructor, so the member starts as an unconnected one until
    // SetUp assigns it.
    QDBusConnection bus{QString()};
    std::vector<qkdial::CShownBox> boxes;
};

TEST_F(NmServiceTest, ListsProfilesAndActiveConnections) {
    qkdial::SelectService(qkdial::CNmService::OnBus(address));
    EXPECT_EQ(List(GetDialupList), "No Dailup Setups Found");
    EXPECT_EQ(List(GetConnectionList), "");
    AddProfile(QStringLiteral("Office VPN"), QStringLiteral("vpn"));
    // The loopback profile is active but must show up in neither list; only the vpn and pppoe
    // profiles count.
    Activate(AddProfile(QStringLiteral("lo"), QStringLiteral("loopback")));
    const QString home = AddProfile(QStringLiteral("Home DSL"), QStringLiteral("pppoe"));
    EXPECT_EQ(List(GetDialupList), "Office VPN,Home DSL");
    EXPECT_EQ(List(GetConnectionList), "");
    Activate(home);
    EXPECT_EQ(List(GetConnectionList), "Home DSL");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NmServiceTest, DialsAndHangsUpAProfile) {
    qkdial::SelectService(qkdial::CNmService::OnBus(address));
    AddProfile(QStringLiteral("Home DSL"), QStringLiteral("pppoe"));
    const std::uint32_t handle = Dial(nullptr, "Home DSL", "joe", "secret", "");
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(List(GetConnectionList), "Home DSL");
    EXPECT_EQ(qkdial::RasHangUpA(handle), qkdial::kSuccess);
    EXPECT_EQ(List(GetConnectionList), "");
    // The handle is gone with its connection.
    EXPECT_EQ(qkdial::RasHangUpA(handle), qkdial::kErrorInvalidHandle);
}

// The login goes into the profile, in NetworkManager's memory only.
TEST_F(NmServiceTest, DialPutsTheLoginIntoTheProfile) {
    qkdial::SelectService(qkdial::CNmService::OnBus(address));
    const QString profile = AddProfile(QStringLiteral("Home DSL"), QStringLiteral("pppoe"));
    // The replacement Update2 stores the settings it is given, so that GetSettings returns them
    // later. It adds the call's flags under a key of its own, 'recorded', where the test can read
    // them.
    MockCall(profile, QStringLiteral("AddMethod"),
             {qkdial::nm::kProfile, QStringLiteral("Update2"), QStringLiteral("a{sa{sv}}ua{sv}"),
              QStringLiteral("a{sv}"),
              QStringLiteral("self.settings = dict(args[0]); self.settings['recorded'] = {'flags': args[1]}; "
                             "ret = dbus.Dictionary({}, signature='sv')")});
    EXPECT_NE(Dial(nullptr, "Home DSL", "joe", "secret", "CORP"), 0u);
    const QDBusMessage reply =
        qkdial::nm::Call(bus, profile, qkdial::nm::kProfile, QStringLiteral("GetSettings"));
    ASSERT_TRUE(qkdial::nm::IsReply(reply));
    const auto settings = qdbus_cast<qkdial::nm::CSettingsMap>(reply.arguments().at(0));
    EXPECT_EQ(settings.value(QStringLiteral("pppoe")).value(QStringLiteral("username")).toString(), "joe");
    EXPECT_EQ(settings.value(QStringLiteral("pppoe")).value(QStringLiteral("password")).toString(), "secret");
    // Update2 replaces the settings as a whole, so the service has to send the profile's other
    // values along with the login. The id shows that they survived.
    EXPECT_EQ(settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString(),
              "Home DSL");
    // 2 is NetworkManager's flag for an update held in memory and not written to disk.
    EXPECT_EQ(settings.value(QStringLiteral("recorded")).value(QStringLiteral("flags")).toUInt(), 2u);
}

TEST_F(NmServiceTest, UnknownEntryCannotBeDialled) {
    qkdial::SelectService(qkdial::CNmService::OnBus(address));
    AddProfile(QStringLiteral("Home DSL"), QStringLiteral("pppoe"));
    EXPECT_EQ(Dial(nullptr, "Office", "", "", ""), 0u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The phone-book entry was not found.");
    // The refused dial must not have activated another profile in its place.
    EXPECT_EQ(List(GetConnectionList), "");
}

TEST_F(NmServiceTest, ReportsActivationProgressThenConnected) {
    auto service = qkdial::CNmService::OnBus(address);
    AddProfile(QStringLiteral("Home DSL"), QStringLiteral("pppoe"));
    MakeActivationSlow();
    qkdial::HRASCONN handle = 0;
    // The service is called directly, without the dialing window, so its reports reach Record as
    // they are.
    ASSERT_EQ(service->Dial({"Home DSL", "", "", ""}, Record, handle), qkdial::kSuccess);
    EXPECT_NE(handle, 0u);
    // The signals are held back until the dial has made its first report, which the expected list
    // puts before the others.
    ASSERT_TRUE(WaitFor([] { return !Reports().empty(); }));
    // Five device states and one activation change follow at least one earlier report, yet six are
    // expected in all: not every signal leads to a report of its own.
    for (uint deviceState : {40u, 50u, 60u, 70u, 80u}) {
        Emit(kDevicePath, qkdial::nm::kDevice, QStringLiteral("StateChanged"), {deviceState, 30u, 0u});
    }
    const QString active = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/Slow");
    Emit(active, qkdial::nm::kActive, QStringLiteral("StateChanged"), {2u, 1u});
    // Waiting for six or more, not exactly six, lets a surplus report show up in the comparison
    // below instead of as a timeout.
    ASSERT_TRUE(WaitFor([] { return Reports().size() >= 6; }));
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0, 0}, {1, 0},  {2, 0},
                                                                           {5, 0}, {10, 0}, {8192, 0}};
    EXPECT_EQ(Reports(), expected);
}

TEST_F(NmServiceTest, DeactivationDuringTheDialIsAnError) {
    auto service = qkdial::CNmService::OnBus(address);
    AddProfile(QStringLiteral("Home DSL"), QStringLiteral("pppoe"));
    MakeActivationSlow();
    qkdial::HRASCONN handle = 0;
    ASSERT_EQ(service->Dial({"Home DSL", "", "", ""}, Record, handle), qkdial::kSuccess);
    ASSERT_TRUE(WaitFor([] { return !Reports().empty(); }));
    const QString active = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/Slow");
    Emit(active, qkdial::nm::kActive, QStringLiteral("StateChanged"), {4u, 10u});  // login failed
    ASSERT_TRUE(WaitFor([] { return Reports().size() >= 2; }));
    // NetworkManager's reason is added to a base, which keeps it apart from other error codes.
    // Reason 10 becomes the base + 10, and ErrorText turns that sum back into words.
    EXPECT_EQ(Reports().back(),
              std::make_pair(qkdial::kStateDisconnected, qkdial::kErrorLinkReasonBase + 10));
    std::string text;
    EXPECT_TRUE(service->ErrorText(Reports().back().second, text));
    EXPECT_EQ(text, "The login was refused.");
}

}  // namespace
