// The Ras* operations: record checks and buffer bookkeeping over the backend.
#include "RasService.h"

#include <algorithm>
#include <cstring>

#include "DialService.h"

namespace qkdial {

namespace {

// Copies `text` into a fixed field, cut to fit and always terminated.
template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

template <std::size_t N>
std::string ReadField(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace

std::uint32_t RasEnumEntriesA(const char* /*reserved*/, const char* phonebook, RASENTRYNAMEA* entries,
                              std::uint32_t* size, std::uint32_t* count) {
    if (phonebook != nullptr || size == nullptr || count == nullptr) {
        return kErrorInvalidParameter;
    }
    if (entries == nullptr || *size < sizeof(RASENTRYNAMEA) || entries->dwSize != sizeof(RASENTRYNAMEA)) {
        return kErrorInvalidSize;
    }
    std::vector<std::string> names;
    if (const std::uint32_t code = Service().ListEntries(names); code != kSuccess) {
        return code;
    }
    const std::size_t needed = std::max<std::size_t>(names.size(), 1) * sizeof(RASENTRYNAMEA);
    if (needed > *size) {
        *size = static_cast<std::uint32_t>(needed);
        return kErrorBufferTooSmall;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        entries[i].dwSize = sizeof(RASENTRYNAMEA);
        CopyField(entries[i].szEntryName, names[i]);
    }
    *count = static_cast<std::uint32_t>(names.size());
    return kSuccess;
}

std::uint32_t RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* size, std::uint32_t* count) {
    if (size == nullptr || count == nullptr) {
        return kErrorInvalidParameter;
    }
    if (connections == nullptr || *size < sizeof(RASCONNA) || connections->dwSize != sizeof(RASCONNA)) {
        return kErrorInvalidSize;
    }
    std::vector<CActiveLink> links;
    if (const std::uint32_t code = Service().ListConnections(links); code != kSuccess) {
        return code;
    }
    const std::size_t needed = std::max<std::size_t>(links.size(), 1) * sizeof(RASCONNA);
    if (needed > *size) {
        *size = static_cast<std::uint32_t>(needed);
        return kErrorBufferTooSmall;
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
        RASCONNA& record = connections[i];
        std::memset(&record, 0, sizeof record);
        record.dwSize = sizeof(RASCONNA);
        record.hrasconn = links[i].handle;
        CopyField(record.szEntryName, links[i].entryName);
    }
    *count = static_cast<std::uint32_t>(links.size());
    return kSuccess;
}

std::uint32_t RasDialA(const void* extensions, const char* phonebook, const RASDIALPARAMSA* params,
                       std::uint32_t notifierKind, RasDialFunc notifier, HRASCONN* connection) {
    if (extensions != nullptr || phonebook != nullptr || notifierKind != 0 || notifier == nullptr ||
        connection == nullptr || params == nullptr) {
        return kErrorInvalidParameter;
    }
    if (params->dwSize != sizeof(RASDIALPARAMSA)) {
        return kErrorInvalidSize;
    }
    CDialRequest request;
    request.entryName = ReadField(params->szEntryName);
    request.userName = ReadField(params->szUserName);
    request.password = ReadField(params->szPassword);
    request.domain = ReadField(params->szDomain);
    HRASCONN handle = 0;
    const std::uint32_t code = Service().Dial(request, notifier, handle);
    *connection = code == kSuccess ? handle : 0;
    return code;
}

std::uint32_t RasHangUpA(HRASCONN connection) {
    if (connection == 0) {
        return kErrorInvalidHandle;
    }
    return Service().HangUp(connection);
}

std::uint32_t RasGetErrorStringA(std::uint32_t code, char* buffer, std::uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return kErrorInvalidParameter;
    }
    std::string text;
    if (!Service().ErrorText(code, text)) {
        return kErrorInvalidParameter;
    }
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return kSuccess;
}

}  // namespace qkdial
