// The WHO report: who is on the lists right now, mailed to members who ask.
#include "platform/Clock.h"
#include "platform/Files.h"
#include "processing/CommandProcessor.h"

namespace lorrow {

namespace {

void AppendActive(std::string& report, const char* tag, const CMembers& members) {
    for (const CMember& member : members.members) {
        if (StatusGrants(member.status, Right::Any)) {
            report += tag;
            report += '\t';
            report += member.address;
            report += "  ";
            report += member.name;
            report += "\r\n";
        }
    }
}

}  // namespace

std::string CCommandProcessor::WhoReportText(const CMembers& list, const CMembers& digest) {
    std::string report = "'Who' as of " + FormatNow("%a %d-%b-%y %H:%M:%S") + "\r\n";
    AppendActive(report, "List", list);
    AppendActive(report, "Digest", digest);
    return report;
}

bool CCommandProcessor::WriteWhoReport(const CMembers& list, const CMembers& digest) {
    if (list.members.empty() && digest.members.empty()) {
        return true;  // an existing report is left as it is
    }
    std::string report = WhoReportText(list, digest);
    int reason = 0;
    if (!ReplaceFileAtomically(kWhoFile, report, &reason)) {
        context_.ShowMessage("Unable to create who file: " + std::to_string(reason));
        return false;
    }
    return true;
}

}  // namespace lorrow
