#include "ScriptService.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace qkdial {

namespace {

bool ParseNumber(const std::string& word, std::uint64_t& value) {
    const char* end = word.data() + word.size();
    const auto [rest, error] = std::from_chars(word.data(), end, value);
    return error == std::errc() && rest == end;
}

std::string RestOfLine(std::istringstream& words) {
    std::string rest;
    std::getline(words, rest);
    const std::size_t start = rest.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : rest.substr(start);
}

}  // namespace

CScriptService::~CScriptService() {
    StopSteps();
}

bool CScriptService::Load(const std::string& script, std::string& problem) {
    std::istringstream lines(script);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string directive;
        if (!(words >> directive) || directive[0] == '#') {
            continue;
        }
        bool good = true;
        std::string word;
        std::uint64_t value = 0;
        if (directive == "entry") {
            entries.push_back(RestOfLine(words));
        } else if (directive == "connection") {
            links.push_back(CActiveLink{nextHandle++, RestOfLine(words)});
        } else if (directive == "enum-entries" || directive == "enum-connections") {
            auto& queue = directive == "enum-entries" ? entryResults : connectionResults;
            while (good && words >> word) {
                if (word == "-") {
                    queue.emplace_back();
                } else if ((good = ParseNumber(word, value))) {
                    queue.emplace_back(static_cast<std::uint32_t>(value));
                }
            }
        } else if (directive == "dial") {
            good = words >> word && ParseNumber(word, value);
            dialResult = static_cast<std::uint32_t>(value);
        } else if (directive == "state") {
            CScriptStep step;
            good = words >> word && ParseNumber(word, value);
            step.state = static_cast<std::uint32_t>(value);
            while (good && words >> word) {
                if (word == "after") {
                    good = words >> word && ParseNumber(word, value);
                    step.delayMs = static_cast<int>(value);
                } else if ((good = ParseNumber(word, value))) {
                    step.error = static_cast<std::uint32_t>(value);
                }
            }
            steps.push_back(step);
        } else if (directive == "error-text") {
            good = words >> word && ParseNumber(word, value);
            errorTexts[static_cast<std::uint32_t>(value)] = RestOfLine(words);
        } else if (directive == "max-alloc") {
            good = words >> word && ParseNumber(word, value);
            maxAllocation = static_cast<std::size_t>(value);
        } else {
            good = false;
        }
        if (!good) {
            problem = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

std::uint32_t CScriptService::Forced(std::vector<std::optional<std::uint32_t>>& queue) {
    if (queue.empty()) {
        return kSuccess;
    }
    const std::optional<std::uint32_t> result = queue.front();
    queue.erase(queue.begin());
    return result.value_or(kSuccess);
}

std::uint32_t CScriptService::ListEntries(std::vector<std::string>& names) {
    if (const std::uint32_t code = Forced(entryResults); code != kSuccess) {
        return code;
    }
    names = entries;
    return kSuccess;
}

std::uint32_t CScriptService::ListConnections(std::vector<CActiveLink>& active) {
    if (const std::uint32_t code = Forced(connectionResults); code != kSuccess) {
        return code;
    }
    active = links;
    return kSuccess;
}

std::uint32_t CScriptService::Dial(const CDialRequest& request, RasDialFunc notifier, HRASCONN& handle) {
    dials.push_back(request);
    if (dialResult != kSuccess) {
        return dialResult;
    }
    StopSteps();
    handle = nextHandle++;
    links.push_back(CActiveLink{handle, request.entryName});
    stopping = false;
    // The steps play on a thread of their own, as a real service's do.
    player = std::thread([this, notifier, script = steps] {
        std::unique_lock<std::mutex> guard(lock);
        for (const CScriptStep& step : script) {
            if (wake.wait_for(guard, std::chrono::milliseconds(step.delayMs), [this] { return stopping; })) {
                return;
            }
            notifier(0xCCCD, step.state, step.error);
        }
    });
    return kSuccess;
}

void CScriptService::StopSteps() {
    if (!player.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    player.join();
}

std::uint32_t CScriptService::HangUp(HRASCONN handle) {
    hangUps.push_back(handle);
    const auto link = std::find_if(links.begin(), links.end(),
                                   [handle](const CActiveLink& each) { return each.handle == handle; });
    if (link == links.end()) {
        return kErrorInvalidHandle;
    }
    if (link->handle == nextHandle - 1) {
        StopSteps();  // hanging up a dial in progress ends its notifications
    }
    links.erase(link);
    return kSuccess;
}

bool CScriptService::ErrorText(std::uint32_t code, std::string& text) {
    const auto found = errorTexts.find(code);
    if (found == errorTexts.end()) {
        return false;
    }
    text = found->second;
    return true;
}

bool CScriptService::MayAllocate(std::size_t bytes) {
    return !maxAllocation || bytes <= *maxAllocation;
}

}  // namespace qkdial
