// RasService - the dial-up networking service that QKDial talks to.
//
// The library speaks the service's classic record layout: each record starts
// with a size field that the caller sets, and the service refuses records of
// any other size. On Linux the service is ours: the operations below delegate
// to a backend (CDialService) chosen at run time, NetworkManager by default,
// or a scripted one for tests (see SelectService).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qkdial {

using HRASCONN = std::uint32_t;

constexpr std::size_t kMaxEntryName = 256;
constexpr std::size_t kMaxDeviceType = 16;
constexpr std::size_t kMaxDeviceName = 128;
constexpr std::size_t kMaxPhoneNumber = 128;
constexpr std::size_t kMaxCallbackNumber = 128;
constexpr std::size_t kMaxUserName = 256;
constexpr std::size_t kMaxPassword = 256;
constexpr std::size_t kMaxDomain = 15;

struct RASENTRYNAMEA {
    std::uint32_t dwSize;
    char szEntryName[kMaxEntryName + 1];
};

struct RASCONNA {
    std::uint32_t dwSize;
    HRASCONN hrasconn;
    char szEntryName[kMaxEntryName + 1];
    char szDeviceType[kMaxDeviceType + 1];
    char szDeviceName[kMaxDeviceName + 1];
};

struct RASDIALPARAMSA {
    std::uint32_t dwSize;
    char szEntryName[kMaxEntryName + 1];
    char szPhoneNumber[kMaxPhoneNumber + 1];
    char szCallbackNumber[kMaxCallbackNumber + 1];
    char szUserName[kMaxUserName + 1];
    char szPassword[kMaxPassword + 1];
    char szDomain[kMaxDomain + 1];
};

// The version of the records this library speaks.
static_assert(sizeof(RASENTRYNAMEA) == 264);
static_assert(sizeof(RASCONNA) == 412);
static_assert(sizeof(RASDIALPARAMSA) == 1052);

// Result codes. 0 is success; the service's own failures use 700 and up.
constexpr std::uint32_t kSuccess = 0;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorBufferTooSmall = 603;
constexpr std::uint32_t kErrorCannotFindEntry = 623;
constexpr std::uint32_t kErrorInvalidSize = 632;
constexpr std::uint32_t kErrorServiceUnreachable = 700;
constexpr std::uint32_t kErrorServiceFailed = 701;
constexpr std::uint32_t kErrorActivationRefused = 702;
// 710 + NetworkManager's active-connection state reason (0..14).
constexpr std::uint32_t kErrorLinkReasonBase = 710;
// 740 + NetworkManager's VPN state reason (0..11).
constexpr std::uint32_t kErrorVpnReasonBase = 740;

// Connection states as the notifier reports them.
constexpr std::uint32_t kStateOpenPort = 0;
constexpr std::uint32_t kStatePortOpened = 1;
constexpr std::uint32_t kStateConnectDevice = 2;
constexpr std::uint32_t kStateDeviceConnected = 3;
constexpr std::uint32_t kStateAuthenticate = 5;
constexpr std::uint32_t kStateProjected = 10;
constexpr std::uint32_t kStateAuthenticated = 14;
constexpr std::uint32_t kStateConnected = 0x2000;
constexpr std::uint32_t kStateDisconnected = 0x2001;

// The notifier of a dial (kind 0): a state number and an error code (0 =
// none). Called on a thread of the service, never on the dialer's thread.
using RasDialFunc = void (*)(unsigned int message, std::uint32_t state, std::uint32_t error);

// Lists the phone-book entries into `entries` (`*size` bytes, the first
// record's dwSize set to 264). 0 and `*count` filled in; 603 with `*size` set
// to the bytes needed; or another code. `phonebook` must be null.
std::uint32_t RasEnumEntriesA(const char* reserved, const char* phonebook, RASENTRYNAMEA* entries,
                              std::uint32_t* size, std::uint32_t* count);
// Lists the active connections, as RasEnumEntriesA (dwSize 412).
std::uint32_t RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* size, std::uint32_t* count);
// Starts a dial of params->szEntryName. 0: started, the handle stored in
// `*connection` at once, `notifier` called later from the service's thread.
// Non-zero: an error code, nothing started. `extensions` and `phonebook` must
// be null, `notifierKind` 0.
std::uint32_t RasDialA(const void* extensions, const char* phonebook, const RASDIALPARAMSA* params,
                       std::uint32_t notifierKind, RasDialFunc notifier, HRASCONN* connection);
// Ends a connection or a dial in progress: 0, or 6 when the handle is unknown.
std::uint32_t RasHangUpA(HRASCONN connection);
// The service's text for `code` into `buffer` (`size` bytes): 0, or non-zero
// when it has none.
std::uint32_t RasGetErrorStringA(std::uint32_t code, char* buffer, std::uint32_t size);

}  // namespace qkdial
