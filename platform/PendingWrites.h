// Pending writes - output a component holds back to save work, written out
// by everyone at once before the program waits.
//
// A component that holds output (the activity log its entries, the message
// store the main window's counts during a cycle) derives from
// CPendingWriter and registers while it holds. FlushPendingWrites writes out
// what every registered writer holds. The program calls it wherever it is
// about to wait: at the start of every network wait of the socket and after
// each of its quiet slices, before a box or question is shown to the
// operator, when the event loop or a scheduled sleep goes idle, before a
// sign-in's HTTP request or its wait for the browser, before dialling or
// starting a viewer, at the end of each step of a check-mail cycle, and at
// exit. So every log entry has reached its file before the program waits on
// anyone (a writer of what is only shown, such as the window's counts, may
// leave it for a later wait); a kill loses at most the entries made since
// the last wait, of work whose outcome has not yet gone out.
#pragma once

namespace lorrow {

class CPendingWriter {
public:
    virtual ~CPendingWriter() = default;
    // FlushPending - writes out what is held; held nothing is a no-op.
    virtual void FlushPending() = 0;
};

// RegisterPendingWriter - from now on FlushPendingWrites flushes `writer`;
// the first registration also makes the program's normal exit flush.
void RegisterPendingWriter(CPendingWriter* writer);
void UnregisterPendingWriter(CPendingWriter* writer);
// FlushPendingWrites - flushes every registered writer, in the order they
// registered.
void FlushPendingWrites();

}  // namespace lorrow
