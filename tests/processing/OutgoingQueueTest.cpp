// The waiting replies' file: what goes in comes out, whatever the fields hold.
#include "processing/OutgoingQueue.h"

#include <gtest/gtest.h>

namespace lorrow {
namespace {

TEST(OutgoingQueueTest, ItemsSurviveTheFileWhateverTheyHold) {
    const OutgoingQueue queue = {
        {kReply, "ann@example.org", "LRWHelp.txt", "RE: HELP"},
        {kReply, "Tab\t<b@example.org>", "UnSubscribe.txt", "RE: 100% \r\nodd"},
        {kReply, "", "", ""},
    };
    std::string text = EncodeQueue(queue);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(DecodeQueue(text), queue);
    // Lines that do not read are skipped, the rest is kept.
    EXPECT_EQ(DecodeQueue("x\tno\tkind\there\n2\ta\tb\n" + text.substr(0, text.find('\n') + 1)),
              OutgoingQueue{queue[0]});
    EXPECT_EQ(DecodeQueue("2\ta\tb\tc%4"), (OutgoingQueue{{kReply, "a", "b", "c%4"}}));
}

}  // namespace
}  // namespace lorrow
