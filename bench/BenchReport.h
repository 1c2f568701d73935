// BenchReport - how a benchmark tells what it measured.
//
// A benchmark starts with Begin: its first line says what it times (the real
// program or a part of the engine) and against what, and names every figure
// it is to print. Each figure is one line:
//   NAME: ours=<value> reference=<value> ratio=<r> (target <= <t>) PASS|FAIL [(why)]
// A figure passes only when both sides ran and every run it stands for
// succeeded (each side's CMeasured says so), ours is positive (a count or an
// amount of memory may be 0), the reference is positive and the ratio is
// within the target. A figure that cannot be measured (a program or a server
// is missing) is a line "NAME: SKIP <why>". Finish gives the exit status:
// kFailed when a figure failed, kSkipped when one was skipped or never
// reported, kPassed only when every named figure passed.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace lorrow::bench {

inline constexpr int kPassed = 0;
inline constexpr int kFailed = 1;
inline constexpr int kSkipped = 2;

// CMeasured - one side of a figure: its value, and whether every run behind
// it succeeded (exit status, replies, the count received at the sink or the
// server). The default is a side that did not run.
struct CMeasured {
    double value = 0;
    bool ok = false;
};

// Measured - a side that ran: `value`, good when `ok`.
inline CMeasured Measured(double value, bool ok = true) {
    return CMeasured{value, ok};
}

// Marginal - `large` less `small`, divided by `per` (a count of messages or
// members): good only when both were.
inline CMeasured Marginal(CMeasured large, CMeasured small, double per = 1) {
    return CMeasured{(large.value - small.value) / per, large.ok && small.ok};
}

// Whether ours may be 0 (a count, an amount of memory) or must be positive
// (a time).
enum class Zero { Refused, Allowed };

namespace detail {

struct CState {
    std::string benchmark;
    std::vector<std::string> pending;  // named figures not reported yet
    bool failed = false;
    bool skipped = false;
};

inline CState& State() {
    static CState state;
    return state;
}

inline void Done(const std::string& figure) {
    auto& pending = State().pending;
    pending.erase(std::remove(pending.begin(), pending.end(), figure), pending.end());
}

}  // namespace detail

// Begin - the first line: "<benchmark>: <what>", where `what` tells what is
// timed and against what; `figures` are the names of every figure to come.
inline void Begin(const std::string& benchmark, const std::string& what, std::vector<std::string> figures) {
    detail::State() = detail::CState{benchmark, std::move(figures)};
    std::printf("%s: %s\n", benchmark.c_str(), what.c_str());
    std::fflush(stdout);
}

// Report - judges and prints one figure.
inline void Report(const std::string& name, CMeasured ours, CMeasured reference, double target,
                   const char* unit = "", Zero zero = Zero::Refused) {
    const char* why = nullptr;
    if (!ours.ok) {
        why = "ours failed or did not run";
    } else if (!reference.ok) {
        why = "the reference failed or did not run";
    } else if (ours.value < 0 || (ours.value == 0 && zero == Zero::Refused)) {
        why = "ours is not positive";
    } else if (reference.value <= 0) {
        why = "the reference is not positive";
    }
    double ratio = why == nullptr ? ours.value / reference.value : 0;
    bool pass = why == nullptr && ratio <= target;
    if (!pass) {
        detail::State().failed = true;
    }
    detail::Done(name);
    std::printf("%s: ours=%.4g%s reference=%.4g%s ratio=%.3f (target <= %.3g) %s", name.c_str(), ours.value,
                unit, reference.value, unit, ratio, target, pass ? "PASS" : "FAIL");
    std::printf(why != nullptr ? " (%s)\n" : "\n", why);
    std::fflush(stdout);
}

// Skip - a figure that cannot be measured here, and why.
inline void Skip(const std::string& name, const std::string& why) {
    detail::State().skipped = true;
    detail::Done(name);
    std::printf("%s: SKIP %s\n", name.c_str(), why.c_str());
    std::fflush(stdout);
}

// Finish - every named figure not reported yet is skipped for `why` (none:
// "did not run"); the benchmark's exit status.
inline int Finish(const std::string& why = "did not run") {
    std::vector<std::string> pending = detail::State().pending;
    for (const std::string& name : pending) {
        Skip(name, why);
    }
    const detail::CState& state = detail::State();
    return state.failed ? kFailed : state.skipped ? kSkipped : kPassed;
}

// Seconds - wall time of one call.
template <typename F>
double Seconds(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// BestOf - the smallest wall time over `runs` calls of `run`, to damp noise;
// `run` returns whether it succeeded, and `judge` (untimed, after each run)
// whether what it did arrived where it should. The result is good only when
// every run and every judgement was.
template <typename F, typename J>
CMeasured BestOf(int runs, F&& run, J&& judge) {
    CMeasured best{1e300, runs > 0};
    for (int i = 0; i < runs; ++i) {
        bool ok = false;
        double s = Seconds([&] { ok = run(); });
        ok = judge() && ok;
        best.ok = best.ok && ok;
        best.value = std::min(best.value, s);
    }
    return best;
}

template <typename F>
CMeasured BestOf(int runs, F&& run) {
    return BestOf(runs, run, [] { return true; });
}

// BestRun - the best of `runs` results of `run`, which measures one run and
// says whether it succeeded; good only when every run did.
template <typename F>
CMeasured BestRun(int runs, F&& run) {
    CMeasured best{1e300, runs > 0};
    for (int i = 0; i < runs; ++i) {
        CMeasured one = run();
        best.ok = best.ok && one.ok;
        best.value = std::min(best.value, one.value);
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
