#include "engine/StartUpFiles.h"

#include <string>

#include "platform/Files.h"
#include "processing/BounceScorer.h"
#include "processing/CommandProcessor.h"
#include "processing/Confirmations.h"

namespace lorrow {

bool EnsureUnsubscribeFile(COperatorUi& ui) {
    if (FileExists(kUnsubscribeReplyFile)) {
        return true;
    }
    int reason = 0;
    if (!ReplaceFileAtomically(kUnsubscribeReplyFile, "Unsubscribe successful!\r\n", &reason)) {
        ui.ShowMessageBox("Unable to create Unsubscribe file: " + std::to_string(reason), MessageIcon::None);
        return false;
    }
    return true;
}

bool EnsureConfirmFile(COperatorUi& ui) {
    const struct {
        const char* file;
        const char* text;
    } files[] = {{kConfirmFile, kConfirmReplyText}, {kNoRequestFile, kNoRequestReplyText}};
    for (const auto& [file, text] : files) {
        if (FileExists(file)) {
            continue;
        }
        int reason = 0;
        if (!ReplaceFileAtomically(file, text, &reason)) {
            ui.ShowMessageBox("Unable to create Confirm file: " + std::to_string(reason), MessageIcon::None);
            return false;
        }
    }
    return true;
}

bool SettingsFileUsable(CEngineContext& context, const char* consequence) {
    std::string problem = SettingsFileProblem(context.configPath);
    if (problem.empty()) {
        return true;
    }
    context.LogAlways(problem);
    context.ui.ShowMessageBox(problem + consequence, MessageIcon::Exclamation);
    return false;
}

bool EnsureBounceFiles(COperatorUi& ui) {
    struct {
        const char* file;
        const char* text;
    } files[] = {{kBounceReplyFile, kBounceReplyText}, {kOwnerSummaryFile, kOwnerSummaryText}};
    bool made = true;
    for (const auto& f : files) {
        int reason = 0;
        if (!FileExists(f.file) && !ReplaceFileAtomically(f.file, f.text, &reason)) {
            ui.ShowMessageBox(std::string("Unable to create ") + f.file + ": " + std::to_string(reason),
                              MessageIcon::None);
            made = false;
        }
    }
    return made;
}

}  // namespace lorrow
