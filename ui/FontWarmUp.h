// CFontWarmUp - loads the desktop's font configuration on a worker thread
// while the program starts.
//
// On Linux the toolkit finds its fonts through fontconfig, whose first call
// reads and parses the whole font configuration (the XML files under
// /etc/fonts, then the font caches): the longest single step of a start,
// several milliseconds, which the toolkit takes on the window thread when the
// first text is measured. Started first thing in main, that load runs on
// another core while the toolkit, the list folder and the engine start;
// Await, called before the first text is measured, waits for what is left of
// it. fontconfig keeps one configuration per process and makes it safely
// from any thread, so the toolkit then finds it made. Without fontconfig in
// the process (a toolkit built without it) nothing is started.
//
// One warm-up per process: the object lives in main, and Await finds it. A
// text measured before Await (a box shown before the main window) still
// works: fontconfig then loads its configuration a second time in parallel
// and keeps one of the two.
#pragma once

#include <thread>

namespace lorrow::ui {

class CFontWarmUp {
public:
    CFontWarmUp();
    ~CFontWarmUp();
    CFontWarmUp(const CFontWarmUp&) = delete;
    CFontWarmUp& operator=(const CFontWarmUp&) = delete;

    // Await - returns once the warm-up of the running program, if any, has
    // ended; at once when there is none or it ended before.
    static void Await();

private:
    void Join();

    std::thread worker_;
    static CFontWarmUp* running_;
};

}  // namespace lorrow::ui
