// The shared set-up of the processing tests: a fresh working folder, a
// recording operator interface, an engine context with its activity log and
// a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/EngineContext.h"
#include "platform/Clock.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {

class ProcessingTest : public ::testing::Test {
protected:
    ProcessingTest() {
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        InstallClock(&clock_);
        context_.log.PrepareLogFile();
    }
    ~ProcessingTest() override { InstallClock(nullptr); }

    // The activity log as written so far.
    std::string Log() const { return ReadFile("QKLog.txt"); }

    CTempWorkingFolder folder_;
    CFakeOperatorUi ui_;
    CEngineContext context_{folder_.Ini(), ui_};
    // Tue, 07 Jan 1997 09:05:03 UTC
    CFixedClock clock_{852627903};
};

}  // namespace lorrow::test
