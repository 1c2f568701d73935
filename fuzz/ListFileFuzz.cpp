// fuzz_list_file - the member-list decoder on arbitrary bytes.
//
// Beyond "no crash, no read past the data" (the sanitizers' part), checks
// that a rejected file leaves the list alone and that whatever is accepted
// survives our own encoding unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/ListFile.h"

namespace {

template <typename List>
void Check(std::string_view bytes) {
    const lorrow::CMember sentinel{"sentinel", "", "Active", ""};
    List list;
    list.members = {sentinel};
    std::string error;
    if (!lorrow::DecodeListFile(bytes, list, error)) {
        if (error.empty() || list.members.size() != 1 || !(list.members[0] == sentinel)) {
            __builtin_trap();
        }
        return;
    }
    List again;
    std::string error2;
    if (!lorrow::DecodeListFile(lorrow::EncodeListFile(list), again, error2) ||
        again.members != list.members) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check<lorrow::CMemberList>(bytes);
    Check<lorrow::CDigestList>(bytes);
    return 0;
}
