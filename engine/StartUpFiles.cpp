/*
 * Creates the default reply files that are missing and checks that the settings file can be used.
 * Most of the creators go through EnsureReplyFile, which looks for the file first and writes only
 * when there is none, so repeated calls keep the operator's edits. EnsureReplyFiles differs in
 * that it logs a failure and carries on, while the others show a message box and return false.
 */
#include "engine/StartUpFiles.h"

#include <string>

#include "platform/Files.h"
#include "processing/BounceScorer.h"
#include "processing/CommandProcessor.h"
#include "processing/Confirmations.h"
#include "processing/Moderation.h"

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

bool EnsureReplyFile(COperatorUi& ui, const char* file, const char* text, const char* what) {
    if (FileExists(file)) {
        return true;
    }
    int reason = 0;
    // Replaced as a whole: a half-written file would count as existing at the next call and never
    // be completed.
    if (!ReplaceFileAtomically(file, text, &reason)) {
        ui.ShowMessageBox(std::string("Unable to create ") + what + " file: " + std::to_string(reason),
                          MessageIcon::None);
        return false;
    }
    return true;
}

bool EnsureConfirmFile(COperatorUi& ui) {
    // The && stops at the first failure, so at most one box appears and the second file waits for
    // a later call.
    return EnsureReplyFile(ui, kConfirmFile, kConfirmReplyText, "Confirm") &&
           EnsureReplyFile(ui, kNoRequestFile, kNoRequestReplyText, "Confirm");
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
    // Two separate statements rather than one && expression, so the summary file is tried even
    // when the notice failed.
    bool notice = EnsureReplyFile(ui, kBounceReplyFile, kBounceReplyText, "Bounce");
    bool summary = EnsureReplyFile(ui, kOwnerSummaryFile, kOwnerSummaryText, "Owner");
    return notice && summary;
}

bool EnsureModerateFile(COperatorUi& ui) {
    return EnsureReplyFile(ui, kModerateFile, kModerateReplyText, "Moderate");
}

void EnsureReplyFiles(CEngineContext& context) {
    const struct {
        std::string file;
        const char* text;
    } files[] = {{kHelpFile, kHelpReplyText},
                 {kRefuseFile, kRefuseReplyText},
                 {context.settings.listWelcome, kListWelcomeText},
                 {context.settings.digestWelcome, kDigestWelcomeText}};
    for (const auto& [file, text] : files) {
        // A welcome file name may be empty in the settings, which means nothing to create. If both
        // settings name the same file, the list text is written first and the digest entry then
        // finds it existing.
        if (file.empty() || FileExists(file)) {
            continue;
        }
        int reason = 0;
        if (!ReplaceFileAtomically(file, text, &reason)) {
            context.LogAlways("Unable to create the reply file " + file + ": " + std::to_string(reason));
        }
    }
}

}  // namespace lorrow
