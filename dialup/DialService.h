// CDialService - one backend of the dial-up networking service.
//
// The Ras* operations (RasService.h) do the record and buffer bookkeeping and
// hand the real work to the backend in use. Backends report with the codes
// of RasService.h; names are 8-bit texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RasService.h"

namespace qkdial {

struct CActiveLink {
    HRASCONN handle = 0;
    std::string entryName;
};

struct CDialRequest {
    std::string entryName;
    std::string userName;
    std::string password;
    std::string domain;
};

class CDialService {
public:
    virtual ~CDialService() = default;
    // The phone-book entries' names, in the service's order.
    virtual std::uint32_t ListEntries(std::vector<std::string>& names) = 0;
    virtual std::uint32_t ListConnections(std::vector<CActiveLink>& links) = 0;
    // Starts a dial; on 0 `handle` is non-zero and `notifier` will be called
    // from another thread until the dial ends or is hung up.
    virtual std::uint32_t Dial(const CDialRequest& request, RasDialFunc notifier, HRASCONN& handle) = 0;
    virtual std::uint32_t HangUp(HRASCONN handle) = 0;
    // The text for `code`, or false when the backend has none.
    virtual bool ErrorText(std::uint32_t code, std::string& text) = 0;
    // Whether the library may allocate `bytes` for its records; a test
    // backend refuses to exercise the out-of-memory paths.
    virtual bool MayAllocate(std::size_t /*bytes*/) { return true; }
};

// The backend in use. On first use it is chosen from QKDIAL_BACKEND:
// "script:<file>" loads a scripted backend (ScriptService.h), anything else
// or nothing selects NetworkManager on the system bus (DBUS_SYSTEM_BUS_ADDRESS
// when set). A later change of QKDIAL_BACKEND chooses again. Never null.
CDialService& Service();
// Replaces the backend in use (null: choose again on next use).
void SelectService(std::unique_ptr<CDialService> service);

}  // namespace qkdial
