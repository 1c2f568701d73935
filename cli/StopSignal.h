// StopSignal - SIGTERM and SIGINT ask lorrow-cli to stop between cycles.
//
// Install sets handlers (without SA_RESTART) that only note the request: a
// cycle in progress goes on to its end (the socket's waits resume after the
// interruption) and the command stops afterwards. SleepUnlessStopped waits
// for a period and wakes early for a request.
#pragma once

namespace lorrow::cli {

void InstallStopSignals();
bool StopRequested();
// The signal that asked, or 0.
int StopSignalNumber();
// SleepUnlessStopped - false when a stop was asked before the period ended.
bool SleepUnlessStopped(long long milliseconds);

}  // namespace lorrow::cli
