// CSendBudget - the "Daily Limit" of recipients the provider takes in one
// local calendar day.
//
// The recipients accepted today are counted in "LRWSent.txt" in the working
// folder (section "Sent", keys "Day" as YYYY-MM-DD and "Count"), which only
// exists while a limit is set. A count from an earlier day reads as 0: the
// budget renews at local midnight. Without a limit the budget never runs out
// and nothing is read or written.
#pragma once

#include <ctime>
#include <string>

namespace lorrow {

class CSendBudget {
public:
    static constexpr const char* kFileName = "LRWSent.txt";

    // `limit` 0 means no limit. Reads today's count.
    CSendBudget(int limit, std::time_t now);

    bool Limited() const { return limit_ > 0; }
    // Remaining - recipients that may still be sent today (a large number
    // without a limit).
    int Remaining() const;
    // Spend - counts `recipients` accepted; writes the count when limited.
    // False when it could not be written (the count is kept in memory).
    bool Spend(int recipients);
    int Limit() const { return limit_; }
    // RenewalText - when the budget renews: the next local midnight, as
    // "%A, %B %d, %Y %H:%M".
    std::string RenewalText() const;

private:
    int limit_;
    std::time_t now_;
    std::string day_;
    int spent_ = 0;
};

}  // namespace lorrow
