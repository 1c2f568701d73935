// CPostFiles - the files of one delivery, resolved to their exact names once
// at its start and passed down as one value: the body file, its list-index
// file and its deferred-recipients file, with the list-index record as it
// was read at the start and as the delivery has written it since.
//
// The list-index and deferred-recipients files are named after the body
// file: its full path with the last three characters replaced by "LI" and
// "DF". Names match without regard to letter case, so an existing file of
// another spelling is the file meant; the cycle's read of the folder (see
// CTempPostNumbers) tells for a temporary post which of its files had no
// other spelling, and those names are then taken as they are, without a
// search of the folder.
//
// The list-index file, written whole (byte for byte as ever):
//     [List Index]
//     Count=<position of the first member not yet visited>
//     Deferred=<members in the deferred-recipients file>   (only when > 0)
// or, once the delivery went to every member:
//     [List Index]
//     Count=0
//     Finished=1
#pragma once

#include <sys/types.h>
#include <string>

namespace lorrow {

class CTempPostNumbers;

// CListIndexRecord - what a list-index file says.
struct CListIndexRecord {
    int position = 0;
    int deferred = 0;
    bool finished = false;

    // Text - the file's bytes for this record.
    std::string Text() const;
    // Mode - a new file's permission bits (a finished record's as before).
    mode_t Mode() const { return finished ? 0644 : 0600; }
    // Finished - the record of a post delivered to every member.
    static CListIndexRecord Finished() { return CListIndexRecord{0, 0, true}; }
};

class CPostFiles {
public:
    // Resolve - the files of `bodyFile`, and its list-index record read once
    // (the empty record when there is no file). `scan` may be null.
    static CPostFiles Resolve(const std::string& bodyFile, const CTempPostNumbers* scan = nullptr);

    // The body file as it was named (for texts and log lines) and the name
    // to open it by.
    const std::string& Body() const { return body_; }
    const std::string& BodyPath() const { return bodyPath_; }
    // The exact full paths of the list-index and deferred-recipients files
    // (the latter resolved at its first use: only list posts have one).
    const std::string& ListIndex() const { return listIndex_; }
    const std::string& DeferredFile() const;

    const CListIndexRecord& Record() const { return record_; }
    // Recorded - `record` is what the list-index file holds (or will, once
    // its write behind settles).
    void Recorded(const CListIndexRecord& record) { record_ = record; }
    // WriteRecord - replaces the list-index file with `record`, synced;
    // false (and the record in memory unchanged) when it could not.
    bool WriteRecord(const CListIndexRecord& record);

    // HasDeferred - members wait to be tried again, so the post must stay.
    bool HasDeferred() const { return record_.deferred > 0; }
    // DeliveryFinished - the post went to every member and is not sent again.
    bool DeliveryFinished() const { return record_.finished; }

private:
    std::string body_;
    std::string bodyPath_;
    std::string listIndex_;
    mutable std::string deferredFile_;
    mutable bool deferredResolved_ = false;
    CListIndexRecord record_;
};

}  // namespace lorrow
