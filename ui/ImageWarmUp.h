// CImageWarmUp - loads the toolkit's image plugins on a worker thread while
// the program starts.
//
// The first image the toolkit reads (the style's own frame images, drawn in
// the window's first frame) makes it load every image plugin to learn the
// format: several libraries opened and linked, milliseconds on the window
// thread just before the window can be shown. Asked once on another core as
// the application starts, by a reader that learns the format of an image in
// memory, the plugins are loaded by the time the window is drawn; a window
// drawn sooner waits inside the toolkit for what is left of the load.
//
// Made after the application object and ended before it: the plugins are
// the application's. While the plugins' libraries are opened the dynamic
// linker's lock is held, and a thread started meanwhile waits for it: the
// start-up's other workers are started first.
#pragma once

#include <thread>

namespace lorrow::ui {

class CImageWarmUp {
public:
    CImageWarmUp();
    ~CImageWarmUp();
    CImageWarmUp(const CImageWarmUp&) = delete;
    CImageWarmUp& operator=(const CImageWarmUp&) = delete;

private:
    std::thread worker_;
};

}  // namespace lorrow::ui
