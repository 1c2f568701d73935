// CStartUpReads - the start-up's reads of the list folder's large files,
// begun on two worker threads while the program builds its window: the
// record count of each message file (CountMessages), and the records of each
// member list with the copy that the engine keeps of them as its merge base.
// On a folder of thousands of members and megabytes of kept posts these are
// most of the start-up's own work.
//
// Each result carries the stamp its file had before the read (device, inode,
// size, modification and change times), and one taken after the read must
// agree. Take hands a result over only while the file's stamp is still that
// one: a file that changed in between (an interrupted cycle undone by the
// start-up, another program on the folder) is read again by the start-up at
// its own place, as it would be without the reads begun early. The workers
// report nothing and touch nothing but their results: a file that is
// missing, unreadable or not a list file is left to the start-up's own read,
// which tells the operator.
//
// Begin runs in the list folder (the working folder); each Take waits for
// the worker of its result. The destructor waits for both.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <array>
#include <optional>
#include <thread>
#include <vector>

#include "store/MemberList.h"
#include "store/MessageStore.h"

namespace lorrow {

class CStartUpReads {
public:
    CStartUpReads() = default;
    ~CStartUpReads();
    CStartUpReads(const CStartUpReads&) = delete;
    CStartUpReads& operator=(const CStartUpReads&) = delete;

    // Begin - starts both workers on the files of the working folder. Without
    // a thread (none could be made) the reads are left to the start-up.
    void Begin();
    // Wait - returns once both workers have ended (each Take waits for its
    // own).
    void Wait();

    // TakeCount - CountMessages of `kind`'s file (-1 for a missing one), when
    // read and unchanged since; nothing otherwise. Each count is given once.
    std::optional<long long> TakeCount(MessageKind kind);
    // TakeList - the records of the member list file `file` (kListFileName or
    // kDigestFileName) into `members` and the same again into `base`, when
    // it was read as a list file and is unchanged since; false otherwise
    // (both left as they are). Each list is given once.
    bool TakeList(const char* file, std::vector<CMember>& members, std::vector<CMember>& base);

    struct CStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const CStamp& other) const;
    };
    // StampOf - the stamp of the (case-resolved) file `name` now.
    static CStamp StampOf(const char* name);

private:
    struct CCount {
        bool ready = false;
        CStamp stamp;
        long long count = -1;
    };
    struct CList {
        bool ready = false;
        CStamp stamp;
        std::vector<CMember> members;
        std::vector<CMember> base;
    };
    void CountAll();
    void ReadLists();
    static void Join(std::thread& worker);

    std::array<CCount, 4> counts_;  // by MessageKind
    std::array<CList, 2> lists_;    // the list, the digest list
    std::thread counter_;
    std::thread reader_;
};

}  // namespace lorrow
