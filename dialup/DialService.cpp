#include "DialService.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <cstdlib>
#include <optional>

#include "NmService.h"
#include "ScriptService.h"

namespace qkdial {

namespace {

std::unique_ptr<CDialService>& Current() {
    static std::unique_ptr<CDialService> service;
    return service;
}

// The QKDIAL_BACKEND value the current service was chosen by; empty when it
// was selected directly.
std::optional<QString>& ChosenBy() {
    static std::optional<QString> value;
    return value;
}

// A scripted service from `file`; an unreadable or bad script is reported
// and gives an empty service, so that every caller still gets answers.
std::unique_ptr<CDialService> ScriptFrom(const QString& file) {
    auto service = std::make_unique<CScriptService>();
    QFile input(file);
    std::string problem;
    if (!input.open(QIODevice::ReadOnly)) {
        qWarning("QKDial: cannot read the dial-up script %s", qPrintable(file));
    } else if (!service->Load(input.readAll().toStdString(), problem)) {
        qWarning("QKDial: dial-up script %s, %s", qPrintable(file), problem.c_str());
        service = std::make_unique<CScriptService>();
    }
    return service;
}

void DropService() {
    Current().reset();
}

// The backend holds D-Bus connections and threads: it must go while Qt is
// still there, when the application object ends or, for an application
// object that never ends, before Qt's own globals at exit.
void DropServiceAtTheEnd() {
    static const bool registered = [] {
        qAddPostRoutine(DropService);
        std::atexit(DropService);
        return true;
    }();
    (void)registered;
}

}  // namespace

CDialService& Service() {
    std::unique_ptr<CDialService>& service = Current();
    const QString backend = qEnvironmentVariable("QKDIAL_BACKEND");
    // A changed setting chooses again, so that one process can be pointed at
    // another script.
    if (service && ChosenBy() && *ChosenBy() != backend) {
        service.reset();
    }
    if (!service) {
        ChosenBy() = backend;
        if (backend.startsWith(QLatin1String("script:"))) {
            service = ScriptFrom(backend.mid(7));
        } else {
            service = CNmService::OnSystemBus();
        }
        DropServiceAtTheEnd();
    }
    return *service;
}

void SelectService(std::unique_ptr<CDialService> service) {
    ChosenBy().reset();
    Current() = std::move(service);
}

}  // namespace qkdial
