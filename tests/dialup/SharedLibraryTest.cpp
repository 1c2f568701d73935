// libQKDial.so as a program meets it: loaded by name, four exports and no
// other symbols, working without a QApplication of the caller's.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace {

// Runs nm on the library's dynamic symbols and keeps what follows the last blank of each line, so
// an address, a type letter and "Dial" leave "Dial". If nm cannot be run the set is empty, and the
// comparison fails.
std::set<std::string> DefinedSymbols() {
    std::set<std::string> names;
    FILE* output = popen("nm -D --defined-only '" QKDIAL_LIBRARY "'", "r");
    if (output == nullptr) {
        return names;
    }
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        names.insert(text.substr(text.rfind(' ') + 1));
    }
    pclose(output);
    return names;
}

TEST(SharedLibraryTest, ExportsOnlyTheFourFunctions) {
    const std::set<std::string> expected = {"Dial", "GetConnectionList", "GetDialupList", "Hangup"};
    EXPECT_EQ(DefinedSymbols(), expected);
}

TEST(SharedLibraryTest, WorksForACallerWithoutQt) {
    const std::string script = ::testing::TempDir() + "qkdial-script.txt";
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before the library reads it.
    std::ofstream(script) << "entry Office\nentry Home\nstate 0\nstate 8192\n";
    setenv("QKDIAL_BACKEND", ("script:" + script).c_str(), 1);
    // The 0 keeps a platform that is already set; offscreen is only the fallback.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
    void* library = dlopen(QKDIAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using ListFunction = void (*)(char*, int);
    using DialFunction = std::uint32_t (*)(void*, const char*, const char*, const char*, const char*);
    // dlsym knows no types, so the signatures above have to be kept equal to the library's by
    // hand.
    auto getDialupList = reinterpret_cast<ListFunction>(dlsym(library, "GetDialupList"));
    auto getConnectionList = reinterpret_cast<ListFunction>(dlsym(library, "GetConnectionList"));
    auto dial = reinterpret_cast<DialFunction>(dlsym(library, "Dial"));
    ASSERT_TRUE(getDialupList && getConnectionList && dial);

    char buffer[255];
    getDialupList(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Office,Home");
    EXPECT_NE(dial(nullptr, "Home", "", "", ""), 0u);
    getConnectionList(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Home");

    // Pointed at another script, the library follows.
    const std::string other = ::testing::TempDir() + "qkdial-other.txt";
    std::ofstream(other) << "entry Other\n";
    // The variable has to be looked at again on a later call, as the library stays loaded
    // throughout.
    setenv("QKDIAL_BACKEND", ("script:" + other).c_str(), 1);
    getDialupList(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Other");
    // The library's application object stays for the life of the process.
}

}  // namespace
