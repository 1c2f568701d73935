#include "processing/TemporaryFiles.h"

#include "platform/Files.h"

namespace lorrow {

namespace {

void RemoveIfPresent(CEngineContext& context, const std::string& name) {
    if (!FileExists(name)) {
        return;
    }
    int reason = 0;
    if (!RemoveFile(name, &reason)) {
        context.ShowMessage(
            "Unable to delete file: " + name + "\r\nReason: " + std::to_string(reason) +
                "\r\nYou will need to manually delete this file before doing another checkmail!",
            "Error on delete of temporary file");
    }
}

}  // namespace

std::string TempPostFileName(int n) {
    return "LRWTemp" + std::to_string(n) + ".txt";
}

int NextTempPostNumber() {
    int n = 1;
    while (FileExists(TempPostFileName(n))) {
        ++n;
    }
    return n;
}

std::string ListIndexName(const std::string& name) {
    return name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + "LI";
}

void RemoveTemporaryFile(CEngineContext& context, const std::string& name) {
    RemoveIfPresent(context, name);
    RemoveIfPresent(context, ListIndexName(name));
}

}  // namespace lorrow
