#include "NmStates.h"

#include "RasService.h"

namespace qkdial {

namespace {

// NetworkManager's reasons for an active connection or a VPN going down;
// the VPN reasons are the first twelve of these.
constexpr const char* kReasonTexts[] = {
    "The connection failed for an unknown reason.",
    "The connection went down.",
    "The connection was ended by the user.",
    "The device of the connection was disconnected.",
    "The service providing the connection stopped.",
    "The IP configuration of the connection was not valid.",
    "The connection timed out.",
    "The service providing the connection did not start in time.",
    "The service providing the connection could not start.",
    "No password or other secret was given for the connection.",
    "The login was refused.",
    "The connection profile was removed.",
    "A connection that this one depends on failed.",
    "The device of the connection could not be created.",
    "The device of the connection was removed.",
};
constexpr std::uint32_t kReasonCount = sizeof kReasonTexts / sizeof kReasonTexts[0];
constexpr std::uint32_t kVpnReasonCount = 12;

CDialReport Failed(std::uint32_t base, std::uint32_t reason, std::uint32_t count) {
    return CDialReport{kStateDisconnected, base + (reason < count ? reason : 0)};
}

}  // namespace

std::optional<CDialReport> FromDeviceState(std::uint32_t deviceState) {
    switch (deviceState) {
        case 40:
            return CDialReport{kStatePortOpened, 0};
        case 50:
            return CDialReport{kStateConnectDevice, 0};
        case 60:
            return CDialReport{kStateAuthenticate, 0};
        case 70:
            return CDialReport{kStateProjected, 0};
        default:
            // Failures arrive as the active connection's deactivation, which
            // carries the reason.
            return std::nullopt;
    }
}

std::optional<CDialReport> FromActiveState(std::uint32_t activeState, std::uint32_t reason) {
    switch (activeState) {
        case 2:
            return CDialReport{kStateConnected, 0};
        case 4:
            return Failed(kErrorLinkReasonBase, reason, kReasonCount);
        default:
            return std::nullopt;
    }
}

std::optional<CDialReport> FromVpnState(std::uint32_t vpnState, std::uint32_t reason) {
    switch (vpnState) {
        case 1:
            return CDialReport{kStatePortOpened, 0};
        case 2:
            return CDialReport{kStateAuthenticate, 0};
        case 3:
            return CDialReport{kStateConnectDevice, 0};
        case 4:
            return CDialReport{kStateProjected, 0};
        case 5:
            return CDialReport{kStateConnected, 0};
        case 6:
        case 7:
            return Failed(kErrorVpnReasonBase, reason, kVpnReasonCount);
        default:
            return std::nullopt;
    }
}

const char* NmErrorText(std::uint32_t code) {
    switch (code) {
        case kErrorInvalidHandle:
            return "The connection handle is not valid.";
        case kErrorNotEnoughMemory:
            return "Not enough memory.";
        case kErrorBufferTooSmall:
            return "The buffer is too small.";
        case kErrorCannotFindEntry:
            return "The phone-book entry was not found.";
        case kErrorInvalidSize:
            return "The record size is not valid.";
        case kErrorServiceUnreachable:
            return "The network service could not be reached.";
        case kErrorServiceFailed:
            return "The network service failed the request.";
        case kErrorActivationRefused:
            return "The network service refused to bring the connection up.";
        default:
            break;
    }
    if (code >= kErrorLinkReasonBase && code < kErrorLinkReasonBase + kReasonCount) {
        return kReasonTexts[code - kErrorLinkReasonBase];
    }
    if (code >= kErrorVpnReasonBase && code < kErrorVpnReasonBase + kVpnReasonCount) {
        return kReasonTexts[code - kErrorVpnReasonBase];
    }
    return nullptr;
}

}  // namespace qkdial
