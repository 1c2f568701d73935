// CScriptService - a dial-up service that plays a script, for tests.
//
// The script is text, one directive per line ('#' starts a comment line):
//
//   entry <name>                      a phone-book entry, in order
//   connection <name>                 a link that is already up
//   enum-entries <code|-> ...         forced results of successive entry
//                                     enumerations ("-" = answer normally)
//   enum-connections <code|-> ...     the same for connection enumerations
//   dial <code>                       the result of starting a dial
//   state <state> [<error>] [after <ms>]
//                                     one notification of a dial, in order,
//                                     sent <ms> after the previous one
//   error-text <code> <text>          the service's text for a code
//   max-alloc <bytes>                 the largest record array the library
//                                     may allocate
//
// A started dial is a link of its entry until it is hung up. The service
// records what it was asked (dials, hang-ups) for the tests to read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DialService.h"

namespace qkdial {

struct CScriptStep {
    std::uint32_t state = 0;
    std::uint32_t error = 0;
    int delayMs = 0;
};

class CScriptService : public CDialService {
public:
    ~CScriptService() override;

    // Parses `script`; false with `problem` naming the bad line.
    bool Load(const std::string& script, std::string& problem);

    std::uint32_t ListEntries(std::vector<std::string>& names) override;
    std::uint32_t ListConnections(std::vector<CActiveLink>& links) override;
    std::uint32_t Dial(const CDialRequest& request, RasDialFunc notifier, HRASCONN& handle) override;
    std::uint32_t HangUp(HRASCONN handle) override;
    bool ErrorText(std::uint32_t code, std::string& text) override;
    bool MayAllocate(std::size_t bytes) override;

    // What the service was asked.
    std::vector<CDialRequest> dials;
    std::vector<HRASCONN> hangUps;

private:
    std::uint32_t Forced(std::vector<std::optional<std::uint32_t>>& queue);
    void StopSteps();

    std::vector<std::string> entries;
    std::vector<CActiveLink> links;
    std::vector<std::optional<std::uint32_t>> entryResults;
    std::vector<std::optional<std::uint32_t>> connectionResults;
    std::uint32_t dialResult = 0;
    std::vector<CScriptStep> steps;
    std::map<std::uint32_t, std::string> errorTexts;
    std::optional<std::size_t> maxAllocation;
    HRASCONN nextHandle = 1;

    std::thread player;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
};

}  // namespace qkdial
