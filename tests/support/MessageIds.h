// MaskMessageIds - a sent message with the value of every "Message-ID:" line
// replaced by "<id>", so tests can compare the rest byte for byte; the
// values found are appended to `ids` when it is given.
#pragma once

#include <string>
#include <vector>

namespace lorrow::test {

inline std::string MaskMessageIds(std::string data, std::vector<std::string>* ids = nullptr) {
    const std::string name = "\nMessage-ID: ";
    size_t at = data.find(name);
    while (at != std::string::npos) {
        size_t start = at + name.size();
        size_t end = data.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        if (end > start && data[end - 1] == '\r') {
            --end;
        }
        if (ids != nullptr) {
            ids->push_back(data.substr(start, end - start));
        }
        data.replace(start, end - start, "<id>");
        at = data.find(name, start);
    }
    return data;
}

}  // namespace lorrow::test
