/*
 * Settles at build time which dial-up object the engine gets: with LORROW_WITH_QKDIAL one that
 * turns strings into the C pointers and the buffer the library takes, otherwise CNoDialup.
 */
#include "ui/QKDialup.h"

#include <string>
#include <vector>

#ifdef LORROW_WITH_QKDIAL
#include "dialup/QKDial.h"
#endif

namespace lorrow::ui {

namespace {

#ifdef LORROW_WITH_QKDIAL
class CQKDialup : public CDialup {
public:
    std::string GetConnectionList(int size) override {
        if (size <= 0) {
            return {};
        }
        // One byte more than the library is told of, so the NUL set after the call lies past its
        // share: for size 4 the buffer has 5 bytes and index 4 ends the string.
        std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
        ::GetConnectionList(buffer.data(), size);
        buffer[static_cast<size_t>(size)] = '\0';  // whatever the library wrote
        return buffer.data();
    }
    std::uint32_t Dial(void* owner, const std::string& entry, const std::string& user,
                       const std::string& password, const std::string& domain) override {
        return ::Dial(owner, entry.c_str(), user.c_str(), password.c_str(), domain.c_str());
    }
    void Hangup(std::uint32_t connection, const std::string& entry) override {
        ::Hangup(connection, entry.c_str());
    }
};
#endif

}  // namespace

std::unique_ptr<CDialup> MakeProgramDialup() {
#ifdef LORROW_WITH_QKDIAL
    return std::make_unique<CQKDialup>();
#else
    return std::make_unique<CNoDialup>();
#endif
}

}  // namespace lorrow::ui
