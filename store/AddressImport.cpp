#include "store/AddressImport.h"

#include "store/MemberAddress.h"

namespace lorrow {

ImportLineResult CAddressImporter::ImportLine(std::string_view line) {
    size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
        return ImportLineResult::NoComma;
    }
    std::string_view address = line.substr(0, comma);
    std::string_view status = line.substr(comma + 1);
    size_t first = status.find_first_not_of(" \t");
    status = first == std::string_view::npos ? std::string_view() : status.substr(first);
    if (!IsMemberAddress(address)) {
        return ImportLineResult::NotAnAddress;
    }
    if (index_.Find(address) >= 0) {
        return ImportLineResult::Known;
    }
    AddMember(list_, address, status.empty() ? std::string_view(kStatusInactive) : status);
    index_.Add();
    return ImportLineResult::Added;
}

std::string NotAnAddressText(int count, int firstLine, std::string_view firstAddress) {
    return std::to_string(count) + (count == 1 ? " line was" : " lines were") +
           " not imported: not one valid email address (the first on line " + std::to_string(firstLine) +
           ": '" + std::string(firstAddress) + "').";
}

std::string ExportLine(const CMember& member) {
    return member.address + "," + member.status + "\r\n";
}

}  // namespace lorrow
