// The shared set-up of the check-mail cycle tests: a fresh working folder
// with a complete Lorrow.ini, a recording operator interface, a scripted
// dial-up seam and the engine facade, plus small helpers to make messages
// and read what the cycle left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "engine/LorrowDlg.h"
#include "platform/Profile.h"
#include "platform/Socket.h"
#include "store/MemberList.h"
#include "tests/support/FakeOperatorUi.h"
#include "tests/support/TempFolder.h"

namespace lorrow::test {

// CScriptedDialup - the dial-up library as the cycle sees it: answers from
// fields, records every call as one line.
class CScriptedDialup : public CDialup {
public:
    std::string connectionList;     // "" = no connection is up
    std::uint32_t dialHandle = 77;  // 0 = dialling fails
    std::vector<std::string> calls;

    std::string GetConnectionList(int size) override {
        calls.push_back("list|" + std::to_string(size));
        return connectionList;
    }
    std::uint32_t Dial(void* owner, const std::string& entry, const std::string& user,
                       const std::string& password, const std::string& domain) override {
        calls.push_back(std::string("dial|") + (owner != nullptr ? "owner" : "none") + "|" + entry + "|" +
                        user + "|" + password + "|" + domain);
        return dialHandle;
    }
    void Hangup(std::uint32_t connection, const std::string& entry) override {
        calls.push_back("hangup|" + std::to_string(connection) + "|" + entry);
    }
};

// A message as a mail server holds it.
inline std::string MakeMessage(const std::string& from, const std::string& subject,
                               const std::string& body = "Hello list.\r\n") {
    return "Date: Thu, 31 Dec 2026 05:00:00 +0000\r\nFrom: " + from +
           "\r\nTo: list@example.org\r\nSubject: " + subject + "\r\n\r\n" + body;
}

class CycleTest : public ::testing::Test {
protected:
    CycleTest() {
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        Setup("POP Server", "127.0.0.1");
        Setup("SMTP Server", "127.0.0.1");
        Setup("User ID", "list");
        Setup("Password", EncodePassword("secret"));
        Setup("Email Address", "list@example.org");
        Setup("Time Out", "2");
    }
    ~CycleTest() override { lorrow::testing::ClearPortRedirects(); }

    void Setup(const char* key, const std::string& value) {
        ProfileWriteString(folder_.Ini(), kSetupSection, key, value);
    }
    void Option(const char* key, const std::string& value) {
        ProfileWriteString(folder_.Ini(), kOptionsSection, key, value);
    }
    void Option(const char* key, int value) { ProfileWriteInt(folder_.Ini(), kOptionsSection, key, value); }

    // Start - the engine's start-up (no timer, no check at start).
    CLorrowDlg& Start() {
        dlg_ = std::make_unique<CLorrowDlg>(folder_.Ini(), ui_, dialup_);
        dlg_->StartUp();
        return *dlg_;
    }
    void AddListMembers(const std::vector<std::string>& addresses, const char* status = kStatusActive) {
        for (const std::string& address : addresses) {
            AddMember(dlg_->Lists().list, address, status);
        }
    }
    std::string Log() const { return ReadFile("QKLog.txt"); }
    static int Occurrences(const std::string& text, const std::string& part) {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
            ++count;
        }
        return count;
    }

    CTempWorkingFolder folder_;
    CFakeOperatorUi ui_;
    CScriptedDialup dialup_;
    std::unique_ptr<CLorrowDlg> dlg_;
};

}  // namespace lorrow::test
