// BenchReport - the one line a benchmark prints per figure:
//   NAME: ours=<value> reference=<value> ratio=<r> (target <= <t>) PASS|FAIL
// BenchExitCode() is non-zero when any figure failed.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace lorrow::bench {

inline bool& AnyFailure() {
    static bool failed = false;
    return failed;
}

inline void Report(const std::string& name, double ours, double reference, double target,
                   const char* unit = "") {
    // A reference that did not run (0 or less) passes nothing.
    double ratio = reference > 0 ? ours / reference : 0;
    bool pass = reference > 0 && ratio <= target;
    if (!pass) {
        AnyFailure() = true;
    }
    std::printf("%s: ours=%.4g%s reference=%.4g%s ratio=%.3f (target <= %.3g) %s\n", name.c_str(), ours, unit,
                reference, unit, ratio, target, pass ? "PASS" : "FAIL");
    std::fflush(stdout);
}

inline int BenchExitCode() {
    return AnyFailure() ? 1 : 0;
}

// Seconds - wall time of one call.
template <typename F>
double Seconds(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// BestOf - the smallest wall time over `runs` calls, to damp noise.
template <typename F>
double BestOf(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        double s = Seconds(f);
        if (s < best) {
            best = s;
        }
    }
    return best;
}

// StatusKiB - a KiB figure of /proc/self/status, by its field ("VmHWM:").
inline long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(field.size()));
        }
    }
    return 0;
}

// PeakRssKiB - the process's peak resident set so far (VmHWM).
inline long PeakRssKiB() {
    return StatusKiB("VmHWM:");
}

// CurrentRssKiB - the process's resident set now (VmRSS).
inline long CurrentRssKiB() {
    return StatusKiB("VmRSS:");
}

}  // namespace lorrow::bench
