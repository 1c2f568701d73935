// FaultPoints - a test seam at every step that changes lasting state: a
// numbered point before and after each file write, sync, rename, truncate and
// removal and each socket send, and a model of what a power loss keeps.
//
// In the program nothing is armed and every call returns at once. A test arms
// a handler (testing::SetFaultHandler), which is called at each point with
// its running number; it may stop the program dead there (throw, after
// testing::DropUnsyncedData has put every file back as it was last synced).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lorrow {

enum class FaultOp { Write, Sync, Rename, Truncate, Remove, Send };

// FaultPoint - one point: before (`after` false) or after an operation on
// `what` (a file name, or the bytes' destination).
void FaultPoint(FaultOp op, bool after, std::string_view what);

// The durability model, kept only while a handler is armed. The file helpers
// call NoteUnsyncedChange before a file's bytes change (it remembers the
// bytes a power loss would leave: those of the last sync), NoteSynced after
// an fsync of the file, NoteSyncedAll after a sync of the whole file system,
// NoteRenamed and NoteRemoved for the folder operations (taken as lasting at
// once, which the journalling file systems we run on give).
void NoteUnsyncedChange(const std::string& path);
void NoteSynced(const std::string& path);
void NoteSyncedAll();
void NoteRenamed(const std::string& from, const std::string& to);
void NoteRemoved(const std::string& path);

namespace testing {
using FaultHandler = std::function<void(int index, FaultOp op, bool after, std::string_view what)>;
// SetFaultHandler - arms (or, with an empty handler, disarms) the points and
// restarts their numbering at 1; the durability model runs with them unless
// `modelDurability` is false (a benchmark that only watches the points).
void SetFaultHandler(FaultHandler handler, bool modelDurability = true);
// FaultPointsPassed - how many points were reached since the handler was set.
int FaultPointsPassed();
// DropUnsyncedData - a power loss: every file changed since its last sync
// gets back the bytes it had then (a file created since holds none).
void DropUnsyncedData();
const char* FaultOpName(FaultOp op);
// SetModelledSyncs - with true, the syncs are only modelled (the durability
// model and the fault points), not asked of the kernel: a crash test runs
// hundreds of cycles, each waiting for the whole disk otherwise.
void SetModelledSyncs(bool modelled);
}  // namespace testing

// FaultPointsArmed - a test handler is set.
bool FaultPointsArmed();

// RealSyncs - false while a test models the syncs.
bool RealSyncs();

}  // namespace lorrow
