#include "ListText.h"

#include <cstdlib>
#include <cstring>

#include "DialService.h"
#include "ErrorBox.h"
#include "RasService.h"

namespace qkdial {

namespace {

// Writes a fixed text, cut to the buffer when a caller breaks the minimum
// size, so that nothing is ever written past `size`.
void PutText(char* buffer, int size, const char* text) {
    const std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// An array of records that the service may ask to grow, freed when done.
class CRecordArray {
public:
    ~CRecordArray() { std::free(data); }
    bool Allocate(std::size_t bytes) {
        if (!Service().MayAllocate(bytes)) {
            return false;
        }
        void* grown = std::realloc(data, bytes);
        if (grown == nullptr) {
            return false;
        }
        data = grown;
        size = bytes;
        return true;
    }
    template <typename T>
    T* As() {
        return static_cast<T*>(data);
    }
    void* data = nullptr;
    std::size_t size = 0;
};

// Runs `enumerate` on an array of one `T`, growing it once on 603. `first`
// receives the first answer; the result is the final outcome (8 when the
// array could not be grown). False when the first array could not be had.
template <typename T, typename Enumerate>
bool EnumerateRecords(CRecordArray& array, std::uint32_t& count, std::uint32_t& first, std::uint32_t& outcome,
                      Enumerate enumerate) {
    if (!array.Allocate(sizeof(T))) {
        return false;
    }
    array.As<T>()->dwSize = sizeof(T);
    std::uint32_t bytes = sizeof(T);
    count = 0;
    first = enumerate(array.As<T>(), &bytes, &count);
    outcome = first;
    if (first == kErrorBufferTooSmall) {
        if (!array.Allocate(bytes)) {
            outcome = kErrorNotEnoughMemory;
        } else {
            array.As<T>()->dwSize = sizeof(T);
            outcome = enumerate(array.As<T>(), &bytes, &count);
        }
    }
    return true;
}

template <typename T>
std::vector<std::string> NamesOf(T* records, std::uint32_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        names.emplace_back(records[i].szEntryName,
                           strnlen(records[i].szEntryName, sizeof records[i].szEntryName));
    }
    return names;
}

}  // namespace

void WriteListText(const std::vector<std::string>& names, char* buffer, int size) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += names[i];
    }
    if (text.size() + 1 > static_cast<std::size_t>(size)) {
        PutText(buffer, size, "-1");
        return;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}

void FillDialupList(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return;
    }
    buffer[0] = '\0';
    CRecordArray array;
    std::uint32_t count = 0;
    std::uint32_t first = 0;
    std::uint32_t outcome = 0;
    const bool allocated = EnumerateRecords<RASENTRYNAMEA>(
        array, count, first, outcome, [](RASENTRYNAMEA* records, std::uint32_t* bytes, std::uint32_t* n) {
            return RasEnumEntriesA(nullptr, nullptr, records, bytes, n);
        });
    if (!allocated) {
        return;
    }
    if (first != kSuccess && first != kErrorBufferTooSmall) {
        ShowErrorBox(nullptr, ServiceErrorText(first, QStringLiteral("Undefined RasEnumEntries Error.")));
    }
    if (outcome != kSuccess) {
        return;
    }
    if (count > 0) {
        WriteListText(NamesOf(array.As<RASENTRYNAMEA>(), count), buffer, size);
    } else {
        PutText(buffer, size, size > 22 ? "No Dailup Setups Found" : "-1");
    }
}

void FillConnectionList(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) {
        return;
    }
    buffer[0] = '\0';
    CRecordArray array;
    std::uint32_t count = 0;
    std::uint32_t first = 0;
    std::uint32_t outcome = 0;
    const bool allocated = EnumerateRecords<RASCONNA>(
        array, count, first, outcome, [](RASCONNA* records, std::uint32_t* bytes, std::uint32_t* n) {
            return RasEnumConnectionsA(records, bytes, n);
        });
    if (!allocated) {
        return;
    }
    if (first != kSuccess && first != kErrorBufferTooSmall) {
        ShowErrorBox(nullptr, ServiceErrorText(first, QStringLiteral("Undefined RAS Dial Error.")));
    }
    if (outcome != kSuccess) {
        PutText(buffer, size, "Errors encountered");
        return;
    }
    if (count > 0) {
        WriteListText(NamesOf(array.As<RASCONNA>(), count), buffer, size);
    } else if (size <= 20) {
        PutText(buffer, size, "-1");
    }
}

}  // namespace qkdial
