/*
 * Formats the posts a check left waiting on the server under a local-time stamp and replaces the
 * folder's listing file with the result.
 */
#include "cli/HeldPosts.h"

#include <ctime>

#include "cli/Terminal.h"
#include "platform/Files.h"

namespace lorrow::cli {

std::string HeldPostsText(const std::vector<CHeldPost>& posts, const std::string& checkedAt) {
    std::string text = "Checked: " + checkedAt + "\n";
    // An empty vector still gives the count line, "0 posts wait"; only exactly one post takes the
    // singular.
    text += std::to_string(posts.size()) + (posts.size() == 1 ? " post waits" : " posts wait") +
            " on the server for moderation.\n";
    for (const CHeldPost& post : posts) {
        // The poster's texts, as `held` will show them on a terminal.
        text += "\nFrom: " + Printable(post.from) + "\nSubject: " + Printable(post.subject) +
                "\nDate: " + Printable(post.date) + "\n";
    }
    return text;
}

bool WriteHeldPosts(const std::vector<CHeldPost>& posts, std::string& error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // Zeroed, so that a failed localtime_r leaves an empty stamp and the listing is still written.
    char stamp[64] = {};
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%a, %d %b %Y %H:%M:%S %z", &local);
    }
    int reason = 0;
    if (!ReplaceFileAtomically(kHeldPostsFileName, HeldPostsText(posts, stamp), &reason)) {
        error = std::string("Unable to write ") + kHeldPostsFileName + " (" + std::to_string(reason) + ")";
        return false;
    }
    return true;
}

}  // namespace lorrow::cli
