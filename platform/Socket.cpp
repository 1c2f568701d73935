/*
 * Offers blocking-style TCP calls over non-blocking sockets, with TLS on request. Connect, Send,
 * Receive and StartTls first clear the last error, then try the system call; when it would block
 * they wait in WaitInSlices, which between short polls writes out held data, dispatches events and
 * looks at the deadline and the cancel flag. Under TLS the layer in tls_ only transforms bytes:
 * ReceiveRaw feeds it and FlushTls sends what it produces. Failures are kept in lastError_ in
 * Winsock numbering, whatever errno or the resolver said. Test redirections of ports and addresses
 * sit in two maps under one mutex.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/FaultPoints.h"
#include "platform/HostLookup.h"
#include "platform/OperatorUi.h"
#include "platform/PendingWrites.h"
#include "platform/TlsLayer.h"

namespace lorrow {

namespace {

// Long enough not to spin, short enough that timers and clicks feel prompt.
constexpr int kSliceMilliseconds = 15;
// One receive below a TLS session: a whole record of the largest size.
constexpr size_t kTlsChunk = 16 * 1024 + 512;

// Guards both redirection maps.
std::mutex g_redirectMutex;
std::map<int, int> g_redirects;
std::map<std::string, std::string> g_addressRedirects;

// One lookup, not a chain: with 25 to 2525 and 2525 to 3000 both set, port 25 gives 2525. A port
// without an entry comes back unchanged.
int RedirectedPort(int port) {
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    auto found = g_redirects.find(port);
    return found == g_redirects.end() ? port : found->second;
}

// NumericAddress - an address as text ("127.0.0.1", "::1"); empty when it
// cannot be written.
std::string NumericAddress(const sockaddr* address, socklen_t length) {
    char text[NI_MAXHOST];
    if (::getnameinfo(address, length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
        return {};
    }
    return text;
}

// RedirectedAddress - the test redirection of `address`, resolved for
// `service` into `target`; false when there is none.
bool RedirectedAddress(const sockaddr* address, socklen_t length, const std::string& service,
                       sockaddr_storage& target, socklen_t& targetLength, int& family) {
    std::string to;
    {
        std::lock_guard<std::mutex> lock(g_redirectMutex);
        // Spares a connect the conversion to text when no address is redirected.
        if (g_addressRedirects.empty()) {
            return false;
        }
        auto found = g_addressRedirects.find(NumericAddress(address, length));
        if (found == g_addressRedirects.end()) {
            return false;
        }
        // Copied out so that getaddrinfo runs after the mutex is released.
        to = found->second;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // Both parts must be numeric, so no name service is asked. A target that is a host name fails
    // here, and the caller then goes on with the original address.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* made = nullptr;
    if (::getaddrinfo(to.c_str(), service.c_str(), &hints, &made) != 0) {
        return false;
    }
    // Copied because the list is freed before the caller uses the address; sockaddr_storage has
    // room for an address of any family.
    std::memcpy(&target, made->ai_addr, made->ai_addrlen);
    targetLength = made->ai_addrlen;
    family = made->ai_family;
    ::freeaddrinfo(made);
    return true;
}

bool IsLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        // ::1, or an IPv4 loopback address written as ::ffff:127.x.y.z.
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

struct ErrorText {
    int code;
    const char* text;
};

// The texts for the numbers that SocketErrorCode and ResolverErrorCode produce, plus kErrTls for
// failures of the TLS layer. A code newly returned by either function needs a row here, or it
// reads as "Unknown".
constexpr ErrorText kErrorTexts[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Access denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol is wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "ICMP network unreachable"},
    {10052, "Network was reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space is supported"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "Name too long"},
    {10064, "Host is down"},
    {10065, "Host is unreachable"},
    {10066, "Directory not empty"},
    {10067, "EPROCLIM returned"},
    {10068, "EUSERS returned"},
    {10069, "Disk quota exceeded"},
    {10070, "ESTALE returned"},
    {10071, "The object is remote"},
    {10091, "System not ready"},
    {10092, "Version is not supported"},
    {10093, "Not initialized"},
    {11001, "Host not found"},
    {11002, "Try again"},
    {11003, "Non-recoverable error"},
    {11004, "No data record available"},
    {kErrTls, "TLS error"},
};

}  // namespace

// Any code without a row gives "Unknown", and that includes 0, the value for no error.
std::string SocketErrorDescription(int code) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return "Unknown";
}

// Turns an errno value into the numbering of kErrorTexts: ECONNREFUSED becomes 10061, which reads
// "Connection refused". Values without a case pass through as they are, so a caller may also see a
// plain errno.
int SocketErrorCode(int e) {
    switch (e) {
        case 0:
            return 0;
        case EINTR:
            return 10004;
        case EBADF:
            return 10009;
        case EACCES:
        case EPERM:
            return 10013;
        case EFAULT:
            return 10014;
        case EINVAL:
            return 10022;
        case EMFILE:
        case ENFILE:
            return 10024;
#if EWOULDBLOCK != EAGAIN
        // Compiled only where the two constants differ; where they are equal, a second label with
        // the same value would not compile.
        case EWOULDBLOCK:
#endif
        case EAGAIN:
            return 10035;
        case EINPROGRESS:
            return 10036;
        case EALREADY:
            return 10037;
        case ENOTSOCK:
            return 10038;
        case EDESTADDRREQ:
            return 10039;
        case EMSGSIZE:
            return 10040;
        case EPROTOTYPE:
            return 10041;
        case ENOPROTOOPT:
            return 10042;
        case EPROTONOSUPPORT:
            return 10043;
        case ESOCKTNOSUPPORT:
            return 10044;
        case EOPNOTSUPP:
            return 10045;
        case EPFNOSUPPORT:
            return 10046;
        case EAFNOSUPPORT:
            return 10047;
        case EADDRINUSE:
            return 10048;
        case EADDRNOTAVAIL:
            return 10049;
        case ENETDOWN:
            return 10050;
        case ENETUNREACH:
            return 10051;
        case ENETRESET:
            return 10052;
        case ECONNABORTED:
            return 10053;
        case ECONNRESET:
            return 10054;
        case ENOBUFS:
        case ENOMEM:
            return 10055;
        case EISCONN:
            return 10056;
        case ENOTCONN:
            return 10057;
        // A send to a peer that has closed its side.
        case EPIPE:
        case ESHUTDOWN:
            return 10058;
        case ETOOMANYREFS:
            return 10059;
        case ETIMEDOUT:
            return 10060;
        case ECONNREFUSED:
            return 10061;
        case ELOOP:
            return 10062;
        case ENAMETOOLONG:
            return 10063;
        case EHOSTDOWN:
            return 10064;
        case EHOSTUNREACH:
            return 10065;
        case ENOTEMPTY:
            return 10066;
        case EUSERS:
            return 10068;
        case EDQUOT:
            return 10069;
        case ESTALE:
            return 10070;
        case EREMOTE:
            return 10071;
        default:
            return e;  // outside the table: "Unknown"
    }
}

// Brings getaddrinfo results into the same numbering. `errnoValue` counts only for EAI_SYSTEM,
// where the resolver leaves the real cause in errno; a result without a case is reported as 11003,
// the non-recoverable error.
int ResolverErrorCode(int gai, int errnoValue) {
    switch (gai) {
        case 0:
            return 0;
        case EAI_NONAME:
            return 11001;
        case EAI_AGAIN:
            return 11002;
        case EAI_FAIL:
            return 11003;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return 11004;
#endif
        case EAI_FAMILY:
            return 10047;
        case EAI_SOCKTYPE:
            return 10044;
        case EAI_SERVICE:
            return 10022;
        case EAI_MEMORY:
            return 10055;
        case EAI_SYSTEM:
            return SocketErrorCode(errnoValue);
        default:
            return 11003;
    }
}

bool IsLoopbackAddress(const std::string& numeric) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    if (::inet_pton(AF_INET, numeric.c_str(), &v4.sin_addr) == 1) {
        return IsLoopback(reinterpret_cast<const sockaddr*>(&v4));
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    if (::inet_pton(AF_INET6, numeric.c_str(), &v6.sin6_addr) == 1) {
        return IsLoopback(reinterpret_cast<const sockaddr*>(&v6));
    }
    return false;
}

CBlockingSocket::CBlockingSocket(COperatorUi* ui) : ui_(ui) {}

CBlockingSocket::~CBlockingSocket() {
    Close();
}

// Replaces whatever socket there was, ending its TLS session too. Close sets family_ to 0, so
// `family` has to stay a by-value parameter: Connect passes family_ itself.
bool CBlockingSocket::MakeSocket(int family) {
    Close();
    // Non-blocking, so a call that cannot proceed returns EAGAIN and the waiting happens in
    // slices. SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        lastError_ = SocketErrorCode(errno);
        return false;
    }
    family_ = family;
    // Commands and the end-of-data line are small writes that each wait for
    // a reply; without this every one of them would sit out the peer's
    // delayed acknowledgement.
    int noDelay = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return true;
}

// Makes an IPv4 socket ahead of Connect. ConnectOne keeps it if the address is IPv4 and otherwise
// replaces it.
bool CBlockingSocket::Create() {
    lastError_ = 0;
    return MakeSocket(AF_INET);
}

// Resetting timedOut_ lets OnTimedOut run once more in the new call. The deadline itself is
// untouched: it spans calls until ClearDeadline.
void CBlockingSocket::BeginCall() {
    lastError_ = 0;
    timedOut_ = false;
}

void CBlockingSocket::SetDeadline(Clock::time_point deadline) {
    hasDeadline_ = true;
    deadline_ = deadline;
}

void CBlockingSocket::ClearDeadline() {
    hasDeadline_ = false;
}

// Checks the deadline and records the timeout. Once late, every check sets the error again, but
// OnTimedOut runs only at the first one of a call; the flag is set before it, so a check made
// inside OnTimedOut does not call it again.
bool CBlockingSocket::Late() {
    if (!hasDeadline_ || Clock::now() < deadline_) {
        return false;
    }
    lastError_ = kErrTimedOut;
    if (!timedOut_) {
        timedOut_ = true;
        OnTimedOut();
    }
    return true;
}

int CBlockingSocket::SliceMilliseconds() const {
    if (!hasDeadline_) {
        return kSliceMilliseconds;
    }
    // Rounded up: a poll of 0 ms before the deadline would spin.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    // 0.3 ms left rounds up to 1, 40 ms left is cut to the slice of 15, and a deadline that has
    // just passed still gives 1; the next Late then ends the wait.
    return static_cast<int>(std::clamp<long long>(left, 1, kSliceMilliseconds));
}

void CBlockingSocket::OnMessagePending() {
    if (ui_ != nullptr) {
        ui_->DispatchPendingEvents();
    }
}

// Counts only while a wait is running, typically from an event handler that the wait dispatched.
// Between calls it does nothing, so a late click cannot cancel the next operation.
void CBlockingSocket::CancelBlockingCall() {
    if (blocking_) {
        cancelled_ = true;
    }
}

// The common wait loop of sockets and host lookups. `waitOneSlice` blocks for at most the given
// time and answers Ready, Failed or Quiet; after a Failed it has set lastError_ itself. The
// deadline is checked before each slice, so one that has already passed ends the wait without
// polling.
template <typename WaitOneSlice>
CBlockingSocket::Wait CBlockingSocket::WaitInSlices(WaitOneSlice waitOneSlice) {
    // What the program held back (its log, the main window's counts) is
    // written out before it waits, and again after every quiet slice.
    FlushPendingWrites();
    blocking_ = true;
    cancelled_ = false;
    // Stays Failed when Late ends the loop; lastError_ then holds kErrTimedOut.
    Wait result = Wait::Failed;
    while (!Late()) {
        Slice slice = waitOneSlice(SliceMilliseconds());
        if (slice != Slice::Quiet) {
            result = slice == Slice::Ready ? Wait::Ready : Wait::Failed;
            break;
        }
        FlushPendingWrites();
        OnMessagePending();
        // Looked at right after the events, because that is where a handler may have called
        // CancelBlockingCall.
        if (cancelled_) {
            lastError_ = kErrInterrupted;
            result = Wait::Cancelled;
            break;
        }
    }
    blocking_ = false;
    cancelled_ = false;
    return result;
}

// Waits until poll reports something on the socket. An error or hang-up also counts as Ready,
// since poll reports those unasked; the system call that follows brings out the actual error.
CBlockingSocket::Wait CBlockingSocket::WaitFor(short events) {
    return WaitInSlices([&](int milliseconds) {
        // Tested in every slice, because an event handler run between slices may have closed the
        // socket.
        if (fd_ < 0) {
            lastError_ = kErrNotSocket;
            return Slice::Failed;
        }
        pollfd entry{fd_, events, 0};
        int n = ::poll(&entry, 1, milliseconds);
        if (n < 0 && errno != EINTR) {
            lastError_ = SocketErrorCode(errno);
            return Slice::Failed;
        }
        // An interrupted poll arrives here with n at -1 and counts as a quiet slice, so the
        // deadline and cancel checks still run.
        return n > 0 ? Slice::Ready : Slice::Quiet;
    });
}

// Makes one connection attempt. The current socket is used if its family fits the address,
// otherwise a new one is made.
bool CBlockingSocket::ConnectOne(const void* address, unsigned length, int family) {
    if ((fd_ < 0 || family != family_) && !MakeSocket(family)) {
        return false;
    }
    if (::connect(fd_, static_cast<const sockaddr*>(address), length) == 0) {
        return true;
    }
    // EINPROGRESS is the normal answer of a non-blocking connect: the attempt goes on in the
    // background.
    if (errno != EINPROGRESS) {
        lastError_ = SocketErrorCode(errno);
        return false;
    }
    if (WaitFor(POLLOUT) != Wait::Ready) {
        return false;
    }
    // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // otherwise the errno of the failure.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = errno;
    }
    if (error != 0) {
        lastError_ = SocketErrorCode(error);
        return false;
    }
    return true;
}

// Resolves `host` without stalling the program. On success the caller owns the list in `found` and
// frees it with freeaddrinfo; on failure `found` is left alone and lastError_ gives the reason.
bool CBlockingSocket::LookUp(const std::string& host, const std::string& service, const addrinfo& hints,
                             addrinfo*& found) {
    // The lookup waits in the same slices as a poll, so the deadline, a
    // cancel and the program's events all reach it.
    CHostLookup lookup(host, service, hints);
    Wait answered = WaitInSlices([&](int milliseconds) {
        return lookup.WaitFor(std::chrono::milliseconds(milliseconds)) ? Slice::Ready : Slice::Quiet;
    });
    if (answered != Wait::Ready) {
        return false;
    }
    if (lookup.Result() != 0) {
        lastError_ = ResolverErrorCode(lookup.Result(), lookup.Errno());
        return false;
    }
    found = lookup.TakeAddresses();
    return true;
}

// Tries the addresses of the host in the order the resolver gave them until one accepts. With a
// deadline set, the lookup and all the attempts share it.
bool CBlockingSocket::Connect(const std::string& host, int port) {
    BeginCall();
    peerLoopback_ = false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    std::string service = std::to_string(RedirectedPort(port));
    addrinfo* found = nullptr;
    if (!LookUp(host, service, hints, found)) {
        return false;
    }
    bool connected = false;
    for (addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
        sockaddr_storage redirected{};
        socklen_t length = a->ai_addrlen;
        int family = a->ai_family;
        const void* target = a->ai_addr;
        // A redirection replaces address, length and family together, since an IPv4 address may be
        // sent to an IPv6 one.
        if (RedirectedAddress(a->ai_addr, a->ai_addrlen, service, redirected, length, family)) {
            target = &redirected;
        }
        connected = ConnectOne(target, length, family);
        // Only after the attempt, because ConnectOne may make a new socket, and the Close in there
        // clears peerLoopback_.
        if (connected) {
            // Judged by the address the name gave, where the bytes go.
            peerLoopback_ = IsLoopback(a->ai_addr);
        } else {
            if (lastError_ == kErrInterrupted || timedOut_) {
                break;  // cancelled or out of time: no further address
            }
            // A failed connect leaves the socket unusable; the next address
            // gets a fresh one.
            int keep = lastError_;
            if (!MakeSocket(family_)) {
                break;
            }
            lastError_ = keep;
        }
    }
    ::freeaddrinfo(found);
    return connected;
}

// True means the kernel has taken every byte, not that the peer has read them. Under TLS the data
// first goes through the layer, and FlushTls then sends the records it made.
bool CBlockingSocket::Send(std::string_view data) {
    BeginCall();
    if (fd_ < 0) {
        lastError_ = kErrNotSocket;
        return false;
    }
    // At most 64 bytes, without the line feed: "QUIT" with CR LF gives "QUIT" and the CR. Without
    // a line feed, find returns npos and the limit of 64 applies.
    std::string_view firstLine = data.substr(0, std::min<size_t>(data.find('\n'), 64));
    FaultPoint(FaultOp::Send, false, firstLine);
    bool sent = false;
    if (!TlsActive()) {
        sent = SendAll(data);
    } else if (!tls_->Write(data)) {
        tlsFailure_ = tls_->FailureText();
        lastError_ = kErrTls;
    } else {
        sent = FlushTls();
    }
    // The answer takes the peer a moment: the next read from the socket
    // waits first instead of asking once in vain.
    answerAwaited_ = sent;
    FaultPoint(FaultOp::Send, true, firstLine);
    return sent;
}

// Sends all of `data` or fails; after a failure part of it may already be on its way. Empty data
// succeeds without a system call.
bool CBlockingSocket::SendAll(std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        // Checked before each send as well as in the wait, so a peer that keeps accepting small
        // pieces cannot stretch the call past the deadline.
        if (Late()) {
            return false;
        }
        // MSG_NOSIGNAL: a peer that has gone is an error, never SIGPIPE.
        ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n >= 0) {
            // The kernel may take only part: of 1000 bytes with 600 taken, the next round offers
            // the remaining 400.
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            lastError_ = SocketErrorCode(errno);
            return false;
        }
        if (WaitFor(POLLOUT) != Wait::Ready) {
            return false;
        }
    }
    return true;
}

// Returns the number of bytes read, 0 when the peer has closed, or -1 with lastError_ set.
long CBlockingSocket::Receive(char* buffer, std::size_t size) {
    BeginCall();
    return TlsActive() ? ReceiveTls(buffer, size) : ReceiveRaw(buffer, size);
}

long CBlockingSocket::ReceiveRaw(char* buffer, std::size_t size) {
    // A TLS record or handshake flight is put together from many receives
    // that each find a byte at once: the time is looked at before each.
    if (Late()) {
        return -1;
    }
    if (answerAwaited_) {
        // Cleared before the wait, so only the first read after a Send waits up front; later reads
        // try recv at once and wait only on EAGAIN.
        answerAwaited_ = false;
        if (fd_ >= 0 && WaitFor(POLLIN) != Wait::Ready) {
            return -1;
        }
    }
    for (;;) {
        // Inside the loop because a handler dispatched by WaitFor may close the socket before the
        // next recv.
        if (fd_ < 0) {
            lastError_ = kErrNotSocket;
            return -1;
        }
        ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            lastError_ = SocketErrorCode(errno);
            return -1;
        }
        if (WaitFor(POLLIN) != Wait::Ready) {
            return -1;
        }
    }
}

// Asks the kernel to acknowledge received data without delay. The result is ignored, since a
// refusal costs only time.
void CBlockingSocket::AcknowledgeAtOnce() {
    if (fd_ < 0) {
        return;
    }
    // Not lasting: the kernel goes back to delaying once the exchange looks
    // like request and answer again, so it is asked for each group.
    int quick = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
}

// Ends the connection in both directions but keeps the descriptor; Close releases it.
void CBlockingSocket::ShutDown() {
    if (fd_ < 0) {
        return;
    }
    if (TlsActive()) {
        // The close-notify alert, without waiting for a peer that may have
        // stopped reading: the connection ends either way.
        tls_->Shutdown();
        std::string alert = tls_->TakeOutput();
        // One attempt on a non-blocking socket: if the send buffer is full, the alert is dropped
        // and the shutdown goes on.
        if (!alert.empty()) {
            [[maybe_unused]] ssize_t sent = ::send(fd_, alert.data(), alert.size(), MSG_NOSIGNAL);
        }
    }
    ::shutdown(fd_, SHUT_RDWR);
}

// May be called repeatedly: fd_ at -1 keeps a descriptor from being closed twice. The TLS object
// itself stays for the next StartTls, and lastError_ and the peer's fingerprint are kept for the
// caller.
void CBlockingSocket::Close() {
    if (tls_ != nullptr) {
        tls_->End();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        answerAwaited_ = false;
    }
    family_ = 0;
    peerLoopback_ = false;
}

// tls_ stays null until the first StartTls and outlives its session, so both tests are needed.
bool CBlockingSocket::TlsActive() const {
    return tls_ != nullptr && tls_->Active();
}

std::string CBlockingSocket::PeerFingerprint() const {
    return peerFingerprint_;
}

// Peeks, so the byte stays for the next read, and never waits. It sees only what the kernel holds:
// under TLS that is undecrypted data, and text already inside the layer does not show. A closed
// peer and an error both give false.
bool CBlockingSocket::HasUnreadBytes() {
    if (fd_ < 0) {
        return false;
    }
    char byte;
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// Sends the layer's output until none is left. When it fails, SendAll has already set lastError_.
bool CBlockingSocket::FlushTls() {
    while (tls_->HasOutput()) {
        if (!SendAll(tls_->TakeOutput())) {
            return false;
        }
    }
    return true;
}

// Runs the client handshake on a connected socket: let the layer take a step, send its output,
// receive the peer's answer, hand that back, and repeat until Done or Failed. Results of an
// earlier attempt are cleared first, so the fingerprint and failure text always belong to this
// one.
bool CBlockingSocket::StartTls(const std::string& host, const std::string& pinnedFingerprint) {
    BeginCall();
    tlsFailure_.clear();
    peerFingerprint_.clear();
    certificateRefused_ = false;
    if (fd_ < 0) {
        lastError_ = kErrNotSocket;
        return false;
    }
    if (tls_ == nullptr) {
        tls_ = std::make_unique<CTlsLayer>();
    }
    // For failures found by the layer itself; its details are copied before End closes the
    // session.
    auto fail = [&]() {
        peerFingerprint_ = tls_->Fingerprint();
        tlsFailure_ = tls_->FailureText();
        certificateRefused_ = tls_->CertificateRefused();
        lastError_ = kErrTls;
        // The fingerprint stays readable; the session is never used.
        tls_->End();
        return false;
    };
    if (!tls_->Begin(host, pinnedFingerprint)) {
        return fail();
    }
    char buffer[kTlsChunk];
    for (;;) {
        CTlsLayer::Step step = tls_->Handshake();
        // Alerts and the client's flights go out in every case.
        if (!FlushTls() && step != CTlsLayer::Step::Failed) {
            tls_->End();
            return false;
        }
        if (step == CTlsLayer::Step::Done) {
            peerFingerprint_ = tls_->Fingerprint();
            return true;
        }
        // Reached even when the alert could not be sent; fail then replaces the socket error with
        // the TLS reason, which says more.
        if (step == CTlsLayer::Step::Failed) {
            return fail();
        }
        long n = ReceiveRaw(buffer, sizeof buffer);
        // A timeout, a cancel or a socket error: ReceiveRaw has set lastError_, and tlsFailure_
        // stays empty because TLS was not the cause.
        if (n < 0) {
            tls_->End();
            return false;
        }
        // A close by the peer is no error to ReceiveRaw, so the code and the text are set here.
        if (n == 0) {
            tlsFailure_ =
                "TLS with " + host + " failed: the server closed the connection during the handshake";
            lastError_ = kErrTls;
            tls_->End();
            return false;
        }
        tls_->GiveInput(buffer, static_cast<size_t>(n));
    }
}

long CBlockingSocket::ReceiveTls(char* buffer, std::size_t size) {
    char raw[kTlsChunk];
    for (;;) {
        // The layer is asked first, because a record received earlier may still hold unread text;
        // waiting on the socket then could wait for bytes that never come. A result of 0 or more
        // is the answer, -2 a failure, and any other negative value a need for more input.
        long n = tls_->Read(buffer, size);
        if (n >= 0) {
            return n;
        }
        if (n == -2) {
            tlsFailure_ = tls_->FailureText();
            lastError_ = kErrTls;
            return -1;
        }
        // A key update or the like may want an answer before more arrives.
        if (!FlushTls()) {
            return -1;
        }
        long got = ReceiveRaw(raw, sizeof raw);
        if (got <= 0) {
            return got;  // 0: the peer closed (without a close-notify)
        }
        tls_->GiveInput(raw, static_cast<size_t>(got));
    }
}

namespace testing {

// Sends later connects for port `from` to port `to`; 0 removes the entry.
void RedirectPort(int from, int to) {
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    if (to == 0) {
        g_redirects.erase(from);
    } else {
        g_redirects[from] = to;
    }
}

// `from` is compared as text with what NumericAddress writes, so it has to be in that form: "::1"
// matches, "0:0:0:0:0:0:0:1" does not. An empty `to` removes the entry.
void RedirectAddress(const std::string& from, const std::string& to) {
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    if (to.empty()) {
        g_addressRedirects.erase(from);
    } else {
        g_addressRedirects[from] = to;
    }
}

// Drops the address redirections as well as those of ports.
void ClearPortRedirects() {
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    g_redirects.clear();
    g_addressRedirects.clear();
}

}  // namespace testing

}  // namespace lorrow
