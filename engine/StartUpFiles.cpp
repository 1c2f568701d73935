#include "engine/StartUpFiles.h"

#include <string>

#include "platform/Files.h"
#include "processing/BounceScorer.h"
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
    if (FileExists(kConfirmFile)) {
        return true;
    }
    int reason = 0;
    if (!ReplaceFileAtomically(kConfirmFile, kConfirmReplyText, &reason)) {
        ui.ShowMessageBox("Unable to create Confirm file: " + std::to_string(reason), MessageIcon::None);
        return false;
    }
    return true;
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
