// CActivityLog - the activity log QKLog.txt in the working folder.
//
// One entry per call: "%d-%b-%y %H:%M:%S" + " V20a_01 | " + the text (or
// "Message too long to log" past 2048 characters), each LF written as CR LF,
// and a CR LF added when the text does not end with LF. The file is opened
// and closed for every entry. Whether an entry is wanted ("Logging") is the
// caller's decision; see CEngineContext::Log.
#pragma once

#include <string>
#include <string_view>

#include "platform/OperatorUi.h"

namespace lorrow {

class CActivityLog {
public:
    static constexpr size_t kTextLimit = 2048;

    explicit CActivityLog(COperatorUi& ui) : ui_(ui) {}

    // PrepareLogFile - names the log "QKLog.txt" and creates it, holding one
    // empty line, when it is missing. A failure is shown in a message box.
    void PrepareLogFile();

    // WriteLog - appends one entry. When the log cannot be opened (it was
    // deleted after start-up, say) the entry is dropped and the timed message
    // box says so; the caller is never told.
    void WriteLog(std::string_view text);

    const std::string& FileName() const { return fileName_; }

    // The entry as it is written to the file, for a text and a time stamp.
    static std::string FormatEntry(std::string_view text, const std::string& stamp);

private:
    COperatorUi& ui_;
    std::string fileName_;
};

}  // namespace lorrow
