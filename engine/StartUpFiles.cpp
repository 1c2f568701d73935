#include "engine/StartUpFiles.h"

#include <string>

#include "platform/Files.h"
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

void EnsureReplyFiles(CEngineContext& context) {
    const struct {
        std::string file;
        const char* text;
    } files[] = {{kHelpFile, kHelpReplyText},
                 {kRefuseFile, kRefuseReplyText},
                 {context.settings.listWelcome, kListWelcomeText},
                 {context.settings.digestWelcome, kDigestWelcomeText}};
    for (const auto& [file, text] : files) {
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
