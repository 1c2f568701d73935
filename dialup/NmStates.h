// NmStates - NetworkManager's activation progress in dial states.
//
// A dial is one activation of a connection profile. What NetworkManager
// reports about it becomes a state of the dialing window, an error code, or
// nothing (a step with no counterpart):
//
//   activation accepted                   0 "Opening Port"
//   device prepare (40)                   1 "Port Opened"
//   device config (50)                    2 "Connecting Device"
//   device need-auth (60)                 5 "Starting Authentication"
//   device ip-config (70)                10 "Projection Phase Started"
//   VPN prepare/connect/need-auth/ip-config-get (1/3/2/4): 1, 2, 5, 10
//   active connection activated (2)    8192 "Connected"  (VPN activated (5) too)
//   active connection deactivated (4)  8193 with error 710 + its reason
//   VPN failed or disconnected (6/7)   8193 with error 740 + its reason
#pragma once

#include <cstdint>
#include <optional>

namespace qkdial {

struct CDialReport {
    std::uint32_t state = 0;
    std::uint32_t error = 0;
};

std::optional<CDialReport> FromDeviceState(std::uint32_t deviceState);
std::optional<CDialReport> FromActiveState(std::uint32_t activeState, std::uint32_t reason);
std::optional<CDialReport> FromVpnState(std::uint32_t vpnState, std::uint32_t reason);

// The text of a service error code of the NetworkManager backend, or null.
const char* NmErrorText(std::uint32_t code);

}  // namespace qkdial
