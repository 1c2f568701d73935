// CEngineContext - the state every engine component shares.
//
// CLorrowDlg owns one and hands it by reference to its components (the mail
// conversation, the stores, the processors). It holds the configuration path
// fixed at start-up, the settings copy with the message counters, the fields
// of the message being examined, the main window's other fields, the activity
// log and the operator interface.
#pragma once

#include <string>
#include <string_view>

#include "core/ActivityLog.h"
#include "core/FailureReport.h"
#include "core/MainWindowFields.h"
#include "core/MessageFields.h"
#include "core/Settings.h"
#include "platform/OperatorUi.h"

namespace lorrow {

class CEngineContext {
public:
    CEngineContext(std::string configPath, COperatorUi& ui)
        : configPath(std::move(configPath)), ui(ui), log(ui) {}

    const std::string configPath;
    COperatorUi& ui;
    CActivityLog log;
    CSettings settings;
    CMessageFields message;
    CMainWindowFields window;
    // Why the last server conversation failed (kind None: it did not).
    CFailureReport lastFailure;

    // Log - writes the entry when the "Logging" setting is on.
    void Log(std::string_view text) {
        if (settings.logging != 0) {
            log.WriteLog(text);
        }
    }
    // LogAlways - writes the entry whatever "Logging" says.
    void LogAlways(std::string_view text) { log.WriteLog(text); }

    void LoadSettings() { lorrow::LoadSettings(configPath, settings); }

    // ShowMessage - the self-closing message box (empty caption: the default).
    int ShowMessage(const std::string& text, const std::string& caption = {}) {
        return ui.ShowTimedMessage(text, caption);
    }
};

}  // namespace lorrow
