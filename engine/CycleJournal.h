// CCycleJournal - the record that lets a check-mail cycle be undone, or its
// commit be finished, after it gave up, was killed or lost power.
//
// The journal "LRWCycle.jnl" is written and synced when a cycle starts,
// before it changes anything: the length of each file the cycle may append
// to (or that it is missing) with the file's identity (device and inode),
// the device of the working folder, and the temporary post files present.
// While it
// runs the cycle only appends to those files and creates new temporary post
// files; every file it replaces (member lists, Lorrow.ini, the WHO report,
// the waiting replies, the handled-id record) is first written beside its
// target under a staging name ("LRWCommit-" + the target's name). The
// commit record, appended and synced after one sync of everything written,
// names each staged file and its target; it ends with the line "end", so a
// record cut short by a crash does not count.
//
// RollBack cuts appended files back to their lengths, removes files the
// cycle created and every staged file, syncs, then removes the journal. A
// file is cut back only when it is still the file recorded (same inode, and
// the same device unless the working folder's device number changed, as a
// restart may renumber a file system): a message file that the operator
// renamed and that was made again under its name is left alone and named in
// a note. A journal of an earlier version holds lengths without identities;
// its files are cut back by name, as that version would have done.
// Apply renames the staged files over their targets, syncs the folders and
// removes the journal. Both can run again after a crash part-way (each step
// finds its work already done and goes on).
#pragma once

#include <set>
#include <string>
#include <vector>

namespace lorrow {

inline constexpr const char* kJournalFile = "LRWCycle.jnl";
inline constexpr const char* kStagePrefix = "LRWCommit-";

class CCycleJournal {
public:
    struct Replacement {
        std::string staged;
        std::string target;
    };

    // Begin - records the files' lengths (-1: missing) and the temporary
    // post numbers present, written and synced. False when the journal
    // cannot be written (the cycle must not go on: it could not be undone).
    bool Begin(const std::vector<std::string>& appendFiles, const std::set<int>& tempPosts);
    // StageName - where a replacement of `target` is written before the
    // commit: the same folder, "LRWCommit-" + its name.
    static std::string StageName(const std::string& target);
    // Commit - appends the commit record naming `replacements` and syncs the
    // journal: the commit point. The staged files must be on stable storage
    // already. False when it could not be written (then nothing counts).
    bool Commit(const std::vector<Replacement>& replacements);
    // Apply - puts the staged files in place and removes the journal. When
    // a file cannot be put in place the journal stays, so that the next
    // start-up or cycle finishes the commit; false then.
    bool Apply();
    // RollBack - undoes the cycle on disk and removes the journal; the
    // number of files cut back or removed. Each file left alone because it
    // is not the one recorded gets a line in `notes` (for the log).
    int RollBack(std::vector<std::string>* notes = nullptr);

    // Load - reads the journal left in the working folder; false when there
    // is none. A journal that cannot be read is taken as not committed and
    // without content: its rollback only removes the staged files.
    bool Load();
    bool Committed() const { return committed_; }

private:
    // One appended file as Begin found it: its length (-1: missing) and, when
    // it existed, its identity.
    struct Recorded {
        std::string file;
        long long length = -1;
        bool identified = false;
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };
    // CutBack - cuts `file` back to its recorded length when it is still the
    // file recorded; 1 when it was cut, 0 when there was nothing to cut or it
    // was left alone (then with a note).
    int CutBack(const Recorded& file, std::vector<std::string>* notes) const;

    std::vector<Recorded> lengths_;
    bool folderIdentified_ = false;
    unsigned long long folderDevice_ = 0;
    std::set<int> tempPosts_;
    std::vector<Replacement> replacements_;
    bool committed_ = false;
    bool valid_ = false;
};

}  // namespace lorrow
