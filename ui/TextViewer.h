// TextViewer - shows a message file in a plain-text viewer that runs as a
// program of its own: Lorrow starts it and goes on at once without tracking
// it.
//
// The viewer is "lorrow-viewer" from Lorrow's own folder or the search path;
// without it, the desktop's default handler for the file. Tests replace the
// launch with a hook that records what would have been started.
#pragma once

#include <QString>
#include <functional>

namespace lorrow::ui {

inline constexpr const char* kViewerProgram = "lorrow-viewer";

// Starts the viewer on `file` (a name in the working folder); false when no
// viewer could be started.
bool StartTextViewer(const QString& file);

using ViewerLauncher = std::function<bool(const QString& file)>;
// Installs `launcher` in place of the real start (empty: the real start
// again); returns the launcher it replaced.
ViewerLauncher SetViewerLauncher(ViewerLauncher launcher);

}  // namespace lorrow::ui
