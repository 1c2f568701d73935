// HeldPosts - the posts a moderated list's check left waiting on the server.
//
// lorrow-cli writes them after each check that ran to its end into
// "LRWHeld.txt" in the list folder (replacing the file whole: one block per
// post with its From, Subject and Date, under the check's time), and
// `lorrow-cli held` shows that file. A check that leaves no post waiting
// writes an empty list. The posters' texts are written printable (see
// Printable), and `held` shows the file printable too, whoever wrote it.
#pragma once

#include <string>
#include <vector>

namespace lorrow::cli {

inline constexpr const char* kHeldPostsFileName = "LRWHeld.txt";

struct CHeldPost {
    std::string from;
    std::string subject;
    std::string date;
};

// HeldPostsText - the file's text for `posts`, checked at `checkedAt`.
std::string HeldPostsText(const std::vector<CHeldPost>& posts, const std::string& checkedAt);
// WriteHeldPosts - false with `error` when the file cannot be written.
bool WriteHeldPosts(const std::vector<CHeldPost>& posts, std::string& error);

}  // namespace lorrow::cli
