// The four exports of QKDial. Everything else in the library is hidden.
#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <thread>

#include "DialingWindow.h"
#include "ErrorBox.h"
#include "LibraryState.h"
#include "ListText.h"
#include "RasService.h"

#pragma GCC visibility push(default)
#include "QKDial.h"
#pragma GCC visibility pop

namespace {

// The windows and the D-Bus connection need an application object. A caller
// without one (a program with no Qt of its own) gets one made here, on its
// thread, kept for the life of the process.
void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    static int argc = 1;
    static char name[] = "QKDial";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

std::string Copy(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

extern "C" {

void GetDialupList(char* buffer, int size) {
    EnsureApplication();
    qkdial::FillDialupList(buffer, size);
}

void GetConnectionList(char* buffer, int size) {
    EnsureApplication();
    qkdial::FillConnectionList(buffer, size);
}

uint32_t Dial(void* owner, const char* entryName, const char* userName, const char* password,
              const char* domain) {
    EnsureApplication();
    qkdial::CLibraryState& state = qkdial::State();
    state.entryName = Copy(entryName);
    state.userName = Copy(userName);
    state.password = Copy(password);
    state.domain = Copy(domain);
    state.connection = 0;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        qWarning("QKDial: Dial needs a QApplication for its dialing window");
        return 0;
    }
    {
        qkdial::CDialingWindow window(static_cast<QWidget*>(owner));
        if (window.Open()) {
            window.exec();
        }
    }
    state.password.assign(state.password.size(), '\0');
    return state.connection;
}

void Hangup(uint32_t connection, const char* /*entryName*/) {
    EnsureApplication();
    if (qkdial::RasHangUpA(connection) == qkdial::kErrorInvalidHandle) {
        qkdial::ShowBox(nullptr, QStringLiteral("Error"), QStringLiteral("Invalid Handle"),
                        QMessageBox::NoIcon);
    }
    // Give the service time to take the line down before the caller moves on.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
}

}  // extern "C"
