// The shared set-up of the cycle tests that talk to the real mail stack
// (Dovecot and Postfix on loopback): the stack starts once per suite, a test
// skips when it could not start, and the set-up points the engine at it.
#pragma once

#include <memory>
#include <string>

#include "tests/engine/CycleFixture.h"
#include "tests/support/MailStack.h"

namespace lorrow::test {

class StackCycleTest : public CycleTest {
protected:
    static void SetUpTestSuite() {
        stack_ = std::make_unique<CMailStack>();
        skipReason_ = stack_->Start();
    }
    static void TearDownTestSuite() { stack_.reset(); }

    // UseStack - the set-up's servers are the stack's, `list` is the list's
    // account and address, with time for a real server to answer.
    void UseStack(const std::string& list) {
        Setup("POP Server", CMailStack::Host());
        Setup("SMTP Server", CMailStack::Host());
        Setup("User ID", list);
        Setup("Email Address", list);
        Setup("Time Out", "20");
    }

    static inline std::unique_ptr<CMailStack> stack_;
    static inline std::string skipReason_;  // "" once the stack runs
};

}  // namespace lorrow::test
