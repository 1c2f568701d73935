// CDialup - the dial-up calls of the check-mail cycle, behind a seam.
//
// The program hands the engine an implementation that calls the QKDial
// library; tests hand it a scripted stand-in. Arguments and results are those
// of the library's exports.
#pragma once

#include <cstdint>
#include <string>

namespace lorrow {

class CDialup {
public:
    virtual ~CDialup() = default;
    // The active connections' list text, read into a buffer of `size` bytes.
    virtual std::string GetConnectionList(int size) = 0;
    virtual std::uint32_t Dial(void* owner, const std::string& entry, const std::string& user,
                               const std::string& password, const std::string& domain) = 0;
    virtual void Hangup(std::uint32_t connection, const std::string& entry) = 0;
};

// A seam that reports a connection as always up: nothing is ever dialled.
class CNoDialup : public CDialup {
public:
    std::string GetConnectionList(int) override { return "-1"; }
    std::uint32_t Dial(void*, const std::string&, const std::string&, const std::string&,
                       const std::string&) override {
        return 0;
    }
    void Hangup(std::uint32_t, const std::string&) override {}
};

}  // namespace lorrow
