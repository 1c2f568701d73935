#include "StateText.h"

#include <algorithm>
#include <cstring>

namespace qkdial {

namespace {

struct CStateText {
    std::uint32_t state;
    const char* text;
};

// The texts keep their historic spelling: callers and operators know them.
constexpr CStateText kStateTexts[] = {
    {0, "Opening Port"},
    {1, "Port Opened"},
    {2, "Connecting Device"},
    {3, "Device Connected"},
    {4, "All Devices Connected"},
    {5, "Starting Authentication"},
    {6, "Authentication Notify"},
    {7, "Authentication Retry"},
    {8, "Callback Requested"},
    {9, "Change Password Requested"},
    {10, "Projection Phase Started"},
    {11, "Link Speed Calculation"},
    {12, "Authentication Acknowledged"},
    {13, "Reauthenticatation Started"},
    {14, "Authenticated"},
    {15, "Preparation For Callback"},
    {16, "Waiting For Modem Reset"},
    {17, "Waiting For Callback"},
    {4096, "Interactive"},
    {4097, "Retry Authentication"},
    {4098, "Callback Set By Caller"},
    {4099, "Password Expired"},
    {8192, "Connected"},
    {8193, "Disconnected"},
};

constexpr const char* kUndefinedState = "Undefine Error Code";

}  // namespace

void LoadStateText(std::uint32_t state, char (&buffer)[kStateTextSize]) {
    const char* text = kUndefinedState;
    for (const CStateText& entry : kStateTexts) {
        if (entry.state == state) {
            text = entry.text;
            break;
        }
    }
    const std::size_t length = std::min(std::strlen(text), kStateTextSize - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace qkdial
