#include "platform/Socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/FaultPoints.h"
#include "platform/OperatorUi.h"
#include "platform/TlsLayer.h"

namespace lorrow {

namespace {

// Long enough not to spin, short enough that timers and clicks feel prompt.
constexpr int kSliceMilliseconds = 15;
// One receive below a TLS session: a whole record of the largest size.
constexpr size_t kTlsChunk = 16 * 1024 + 512;

std::mutex g_redirectMutex;
std::map<int, int> g_redirects;

int RedirectedPort(int port) {
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    auto found = g_redirects.find(port);
    return found == g_redirects.end() ? port : found->second;
}

struct ErrorText {
    int code;
    const char* text;
};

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

std::string SocketErrorDescription(int code) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return "Unknown";
}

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

CBlockingSocket::CBlockingSocket(COperatorUi* ui) : ui_(ui) {}

CBlockingSocket::~CBlockingSocket() {
    Close();
}

bool CBlockingSocket::MakeSocket(int family) {
    Close();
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

bool CBlockingSocket::Create() {
    lastError_ = 0;
    return MakeSocket(AF_INET);
}

void CBlockingSocket::OnMessagePending() {
    if (ui_ != nullptr) {
        ui_->DispatchPendingEvents();
    }
}

void CBlockingSocket::CancelBlockingCall() {
    if (blocking_) {
        cancelled_ = true;
    }
}

CBlockingSocket::Wait CBlockingSocket::WaitFor(short events) {
    blocking_ = true;
    cancelled_ = false;
    Wait result = Wait::Failed;
    for (;;) {
        if (fd_ < 0) {
            lastError_ = kErrNotSocket;
            break;
        }
        pollfd entry{fd_, events, 0};
        int n = ::poll(&entry, 1, kSliceMilliseconds);
        if (n < 0 && errno != EINTR) {
            lastError_ = SocketErrorCode(errno);
            break;
        }
        if (n > 0) {
            result = Wait::Ready;
            break;
        }
        OnMessagePending();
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

bool CBlockingSocket::ConnectOne(const void* address, unsigned length, int family) {
    if ((fd_ < 0 || family != family_) && !MakeSocket(family)) {
        return false;
    }
    if (::connect(fd_, static_cast<const sockaddr*>(address), length) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        lastError_ = SocketErrorCode(errno);
        return false;
    }
    if (WaitFor(POLLOUT) != Wait::Ready) {
        return false;
    }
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

bool CBlockingSocket::Connect(const std::string& host, int port) {
    lastError_ = 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(RedirectedPort(port));
    int gai = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (gai != 0) {
        lastError_ = ResolverErrorCode(gai, errno);
        return false;
    }
    bool connected = false;
    for (addrinfo* a = found; a != nullptr && !connected; a = a->ai_next) {
        connected = ConnectOne(a->ai_addr, a->ai_addrlen, a->ai_family);
        if (!connected) {
            if (lastError_ == kErrInterrupted) {
                break;  // cancelled: the caller's time-out, no further address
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

bool CBlockingSocket::Send(std::string_view data) {
    lastError_ = 0;
    if (fd_ < 0) {
        lastError_ = kErrNotSocket;
        return false;
    }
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

bool CBlockingSocket::SendAll(std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL: a peer that has gone is an error, never SIGPIPE.
        ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n >= 0) {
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

long CBlockingSocket::Receive(char* buffer, std::size_t size) {
    lastError_ = 0;
    return TlsActive() ? ReceiveTls(buffer, size) : ReceiveRaw(buffer, size);
}

long CBlockingSocket::ReceiveRaw(char* buffer, std::size_t size) {
    if (answerAwaited_) {
        answerAwaited_ = false;
        if (fd_ >= 0 && WaitFor(POLLIN) != Wait::Ready) {
            return -1;
        }
    }
    for (;;) {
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

void CBlockingSocket::ShutDown() {
    if (fd_ < 0) {
        return;
    }
    if (TlsActive()) {
        // The close-notify alert, without waiting for a peer that may have
        // stopped reading: the connection ends either way.
        tls_->Shutdown();
        std::string alert = tls_->TakeOutput();
        if (!alert.empty()) {
            [[maybe_unused]] ssize_t sent = ::send(fd_, alert.data(), alert.size(), MSG_NOSIGNAL);
        }
    }
    ::shutdown(fd_, SHUT_RDWR);
}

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
}

bool CBlockingSocket::TlsActive() const {
    return tls_ != nullptr && tls_->Active();
}

std::string CBlockingSocket::PeerFingerprint() const {
    return peerFingerprint_;
}

bool CBlockingSocket::HasUnreadBytes() {
    if (fd_ < 0) {
        return false;
    }
    char byte;
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool CBlockingSocket::FlushTls() {
    while (tls_->HasOutput()) {
        if (!SendAll(tls_->TakeOutput())) {
            return false;
        }
    }
    return true;
}

bool CBlockingSocket::StartTls(const std::string& host, const std::string& pinnedFingerprint) {
    lastError_ = 0;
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
        if (step == CTlsLayer::Step::Failed) {
            return fail();
        }
        long n = ReceiveRaw(buffer, sizeof buffer);
        if (n < 0) {
            tls_->End();
            return false;
        }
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

void RedirectPort(int from, int to) {
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    if (to == 0) {
        g_redirects.erase(from);
    } else {
        g_redirects[from] = to;
    }
}

void ClearPortRedirects() {
    std::lock_guard<std::mutex> lock(g_redirectMutex);
    g_redirects.clear();
}

}  // namespace testing

}  // namespace lorrow
