// CActivityLog - the activity log QKLog.txt in the working folder.
//
// One entry per call: "%d-%b-%y %H:%M:%S" + " V20a_01 | " + the text (or
// "Message too long to log" past 2048 characters), each LF written as CR LF,
// and a CR LF added when the text does not end with LF. The file stays open
// between entries, and entries are held in memory and appended together, in
// order and byte for byte as they were made: before the program waits on the
// network or the operator, at the end of each cycle step, at exit, when
// 64 KiB are held and when the log is closed (see platform/PendingWrites.h).
// So an entry is in the file before the program waits on anyone after it;
// a kill loses at most the entries made since the last wait, the records of
// work whose outcome has not yet gone out. Flush writes them out at once, for
// a reader of the file. Whether an entry is wanted ("Logging") is the
// caller's decision; see CEngineContext::Log.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>

#include "platform/OperatorUi.h"
#include "platform/PendingWrites.h"

namespace lorrow {

class CActivityLog : public CPendingWriter {
public:
    static constexpr size_t kTextLimit = 2048;
    // Held entries are written out once they pass this size.
    static constexpr size_t kHeldLimit = 64 * 1024;

    explicit CActivityLog(COperatorUi& ui);
    ~CActivityLog() override;
    CActivityLog(const CActivityLog&) = delete;
    CActivityLog& operator=(const CActivityLog&) = delete;

    // PrepareLogFile - names the log "QKLog.txt" and creates it, holding one
    // empty line, when it is missing. A failure is shown in a message box.
    void PrepareLogFile();

    // WriteLog - appends one entry. A log the operator removed or renamed
    // (seen at most once a second, by comparing the open file with the one
    // the name leads to) is left alone: the entry starts a new QKLog.txt.
    // When the log cannot be opened or created the entry is dropped and the
    // timed message box says so; the caller is never told.
    void WriteLog(std::string_view text);

    // Flush - appends the held entries to the file now.
    void Flush();
    void FlushPending() override { Flush(); }

    const std::string& FileName() const { return fileName_; }

    // The entry as it is written to the file, for a text and a time stamp.
    static std::string FormatEntry(std::string_view text, const std::string& stamp);

private:
    // Close - forgets the open log.
    void Close();
    // Open - opens the log by its name for appending, creating it first when
    // `create`; false (errno set) when that fails.
    bool Open(bool create);
    // StillNamed - whether the log's name still leads to the open file.
    bool StillNamed() const;

    COperatorUi& ui_;
    std::string fileName_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::time_t checked_ = 0;  // the second of the last StillNamed check
    // PrepareLogFile found or made the log: when its name later leads
    // nowhere, the operator removed it and the next entry makes a new one.
    bool remake_ = false;
    std::time_t prefixSecond_ = 0;  // the second `prefix_` shows
    std::string prefix_;            // stamp, version mark and separator
    std::string held_;              // entries made and not yet written
};

}  // namespace lorrow
