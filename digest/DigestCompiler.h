// CDigestCompiler - the "Compile/Send Digest Now" command: turns the posts
// collected in "LRWDgst.dat" into one numbered mail ("<Digest Name> #<N>")
// for the receiving digest members, with a table of their subjects, the
// optional header and footer files around the posts, and, once it has gone
// out, the next number and an empty digest.
//
// A send that fails keeps the digest file, its counter and the number, so the
// next try rebuilds the body under the same number and resumes the delivery
// where it stopped. A send that went to every member is recorded before its
// clean-up (see CDigestSentRecord), so a kill in between never sends it again.
#pragma once

#include <string>

#include "core/EngineContext.h"
#include "processing/ListDistributor.h"
#include "store/MemberLists.h"
#include "store/MessageStore.h"

namespace lorrow {

inline constexpr const char* kDigestBodyFile = "LRWDgst.tmp";
inline constexpr const char* kDigestContentsOpening =
    "This list digest contains the following message subjects:\r\n\r\n";

class CDigestCompiler {
public:
    CDigestCompiler(CEngineContext& context, CMemberLists& lists, CMessageStore& store,
                    CListDistributor& distributor)
        : context_(context), lists_(lists), store_(store), distributor_(distributor) {}

    // CompileAndSendDigest - everything it has to say goes to message boxes
    // and the log; true when a digest went out.
    bool CompileAndSendDigest();

    // Contents - the table of contents of a digest body file.
    std::string Contents(const std::string& bodyFile);

private:
    // FinishSentDigest - the clean-up after `record`'s digest went out: the
    // next number, the sent posts cut from the digest file, the body and its
    // list-index removed (the record last).
    void FinishSentDigest(const struct CDigestSentRecord& record);

    CEngineContext& context_;
    CMemberLists& lists_;
    CMessageStore& store_;
    CListDistributor& distributor_;
};

}  // namespace lorrow
