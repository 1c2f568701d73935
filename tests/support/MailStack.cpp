/*
 * Runs a throwaway Dovecot and Postfix for tests, with their configuration, certificates, keys,
 * mail and logs under one base folder. Start takes a machine-wide lock, clears what an earlier run
 * left, makes certificates and a token key, then brings up Dovecot and Postfix in that order,
 * because Postfix hands mail and logins to Dovecot. Mail reaches a mailbox either straight as a
 * Maildir file (PlaceMessage) or over SMTP (Deliver), and Messages reads it back from the same
 * folders. Helpers share state through files below the base folder more than through members. Stop
 * and the destructor do their work only while the lock is held.
 */
#include "tests/support/MailStack.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/Base64.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/SendAll.h"

namespace fs = std::filesystem;

namespace lorrow::test {

namespace {

constexpr const char* kLockFile = "/tmp/lorrow-mailstack.lock";
// The number 24 also stands literally in the Dovecot and Postfix texts below, so a change here
// must be made there too.
constexpr int kLmtpPort = 24;
constexpr int kLockWaitSeconds = 900;
constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

std::string Base(const std::string& sub) {
    return std::string(CMailStack::kBase) + "/" + sub;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// A missing or unreadable file gives an empty string, not an error. StopPid, Alive and Logs rely
// on that for pid files, processes and logs that are not there.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shell opens the log before it runs the command, so the base folder must exist by then, or
// the command does not run at all. The result is the raw status of std::system; callers compare it
// with 0 only.
int Run(const std::string& command) {
    std::string line = command + " >>" + Base("setup.log") + " 2>&1";
    return std::system(line.c_str());
}

bool Which(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

void Sleep(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Returns a connected descriptor that the caller must close, or -1. If socket() itself fails,
// connect() refuses the descriptor -1 and the same path returns -1.
int ConnectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, CMailStack::kHost, &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Bounds each later recv to 10 seconds, so a server that goes silent ends ReadSmtpReply
    // instead of hanging the test.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// Success means that something accepted a connection, not which program it was; Start rules out
// other servers beforehand. Only the pauses are counted, so 10000 means up to 200 attempts plus
// the time the attempts take.
bool WaitForPort(int port, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 50) {
        int fd = ConnectTo(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        Sleep(50);
    }
    return false;
}

// Alive - the process exists and is not a zombie waiting to be reaped.
bool Alive(pid_t pid) {
    // The line reads like "812 (master) S 640 ...". The name in parentheses may itself hold spaces
    // or parentheses, so the search is for the last ')'; the state letter stands two characters
    // after it. A process that is gone gives an empty text and counts as not alive.
    std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// ChildrenOf - the processes whose parent is `pid`.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) {
            continue;
        }
        std::string stat = ReadText(entry.path().string() + "/stat");
        size_t close = stat.rfind(')');
        // From the last ')' the text goes on with a space, the state letter and another space, so
        // the parent's pid starts 4 characters on: in "812 (master) S 640" that is 640.
        if (close != std::string::npos && std::atol(stat.c_str() + close + 4) == pid) {
            children.push_back(static_cast<pid_t>(std::atol(name.c_str())));
        }
    }
    return children;
}

// StopPid - ends the server of a pid file and its children, if the pid still
// names that server. A short grace for a clean exit, then SIGKILL: the data
// of a test run is not worth waiting for.
void StopPid(const std::string& pidFile, const std::string& program) {
    std::string text = ReadText(pidFile);
    pid_t pid = static_cast<pid_t>(std::atol(text.c_str()));
    // An absent or empty pid file parses as 0. Stopping here also matters because kill() with 0 or
    // a negative number signals whole process groups, and 1 is init.
    if (pid <= 1) {
        return;
    }
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    // The link names the real binary, which can carry a version suffix, so a part of the name is
    // enough: "python3" also matches "python3.x".
    if (error || exe.filename().string().find(program) == std::string::npos) {
        return;  // gone, or the number now belongs to another process
    }
    // Must be collected before the parent is signalled: once it dies, its children get another
    // parent and ChildrenOf would no longer find them.
    std::vector<pid_t> children = ChildrenOf(pid);
    ::kill(pid, SIGTERM);
    // Up to 10 pauses of 20 ms, so at most about 200 ms of grace; it ends early when the process
    // is gone.
    for (int i = 0; i < 10 && Alive(pid); ++i) {
        Sleep(20);
    }
    ::kill(pid, SIGKILL);
    for (pid_t child : children) {
        ::kill(child, SIGKILL);
    }
    // SIGKILL takes effect asynchronously, so this waits up to about a second for the process to
    // go. Alive counts a zombie as gone, so one that nobody has reaped yet does not use up the
    // whole wait.
    for (int i = 0; i < 100 && Alive(pid); ++i) {
        Sleep(10);
    }
}

// An unknown name gives uid_t(-1) and leaves *gid as it was. Passing that value on to chown would
// mean "do not change the owner", so Start checks the server users first.
uid_t UidOf(const char* name, gid_t* gid = nullptr) {
    passwd* entry = ::getpwnam(name);
    if (entry == nullptr) {
        return static_cast<uid_t>(-1);
    }
    if (gid != nullptr) {
        *gid = entry->pw_gid;
    }
    return entry->pw_uid;
}

// SMTP client for Deliver: one reply, multi-line aware.
std::string ReadSmtpReply(int fd) {
    std::string reply;
    std::string line;
    char c;
    // One byte per call, so nothing after the end of this reply is taken from the socket and the
    // next call starts at a fresh line.
    while (::recv(fd, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n') {
            reply += line;
            // A hyphen in the fourth place means more lines follow: "250-SIZE" goes on, "250 OK"
            // ends the reply. A line too short to have a fourth character ends it as well.
            if (line.size() < 4 || line[3] != '-') {
                return reply;
            }
            line.clear();
        }
    }
    // Reached when the peer closes or the receive limit passes. Complete lines read so far are
    // returned and an unfinished one is dropped, so the result may be empty, which fails the code
    // check in Deliver.
    return reply;
}

// Fill replaces the @NAME@ marks. Several values must agree with code elsewhere: mail_location
// lower-cases domain and user (%Ld/%Ln) just as MailboxPath does, mail_uid is the nobody that
// CreateMailbox and Deposit chown to, the passwd file is the one SetPassword rewrites, and the
// auth-postfix socket is the one kPostfixMain names in smtpd_sasl_path.
const char* kDovecotConf = R"(# Private test instance.
base_dir = @BASE@/dovecot/run
state_dir = @BASE@/dovecot/state
log_path = @BASE@/dovecot/dovecot.log
protocols = pop3 lmtp
listen = @HOST@
ssl = yes
ssl_cert = <@BASE@/tls/server.pem
ssl_key = <@BASE@/tls/server.key
ssl_min_protocol = TLSv1.2
# Plain logins stay allowed on 110 for the accounts of the older tests; the
# client side decides whether a password may go out in clear.
disable_plaintext_auth = no
auth_mechanisms = plain login xoauth2 oauthbearer
auth_default_realm = @DOMAIN@
default_login_user = dovenull
default_internal_user = dovecot
first_valid_uid = 1
mail_uid = nobody
mail_gid = nogroup
mail_location = maildir:@BASE@/mail/%Ld/%Ln
pop3_uidl_format = %08Xu%08Xv
# Tokens (XOAUTH2, OAUTHBEARER) are JWTs checked here against the test's
# key. Accounts named secure* need their password from the file; any other
# account logs in with any password.
passdb {
  driver = oauth2
  mechanisms = xoauth2 oauthbearer
  args = @BASE@/dovecot/oauth2.conf
}
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u @BASE@/dovecot/passwd
  username_filter = secure*
  mechanisms = plain login
}
passdb {
  driver = static
  args = nopassword=y
  username_filter = !secure*
  mechanisms = plain login
}
userdb {
  driver = static
  # Every user exists: with the passdbs filtered by mechanism, a lookup
  # without one (LMTP delivery) finds no passdb to ask.
  args = uid=nobody gid=nogroup home=@BASE@/mail/%Ld/%Ln allow_all_users=yes
}
service pop3-login {
  inet_listener pop3 {
    address = @HOST@
    port = 110
  }
  inet_listener pop3s {
    address = @HOST@
    port = 995
    ssl = yes
  }
}
service lmtp {
  inet_listener lmtp {
    address = @HOST@
    port = 24
  }
}
service auth {
  unix_listener auth-postfix {
    mode = 0660
    user = postfix
    group = postfix
  }
}
service anvil {
  chroot =
  # No login penalty: a refused login would delay every later one.
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
)";

// Goes with MakeOAuthKey and MakeAccessToken: the prefix is the folder above KeyFile's
// "default/HS256/default", the user name comes from the token's "email" claim, and the issuer must
// equal its "iss" claim.
const char* kOAuth2Conf = R"(introspection_mode = local
local_validation_key_dict = fs:posix:prefix=@BASE@/dovecot/oauth-keys/
username_attribute = email
issuers = @ISSUER@
)";

// Mail for the test domain goes on to Dovecot by LMTP, and the queue times of 1 to 2 seconds keep
// retries within a test's patience. The empty smtpd_forbid_bare_newline_exclusions is needed,
// since Postfix by default exempts clients in mynetworks from that check.
const char* kPostfixMain = R"(# Private test instance.
compatibility_level = 3.6
queue_directory = @BASE@/postfix/spool
data_directory = @BASE@/postfix/data
mail_owner = postfix
setgid_group = postdrop
myhostname = mail.@DOMAIN@
mydomain = @DOMAIN@
myorigin = $mydomain
mydestination =
inet_interfaces = loopback-only
inet_protocols = ipv4
mynetworks = 127.0.0.0/8
smtpd_relay_restrictions = permit_mynetworks, reject_unauth_destination
virtual_mailbox_domains = @DOMAIN@
virtual_transport = lmtp:inet:@HOST@:24
smtpd_forbid_bare_newline = reject
smtpd_forbid_bare_newline_exclusions =
message_size_limit = 104857600
mailbox_size_limit = 0
virtual_mailbox_limit = 0
alias_maps =
alias_database =
local_recipient_maps =
append_dot_mydomain = no
biff = no
smtputf8_enable = no
smtpd_banner = $myhostname ESMTP
local_header_rewrite_clients =
smtpd_client_restrictions =
smtpd_helo_restrictions =
smtpd_peername_lookup = no
lmtp_host_lookup = native
smtp_host_lookup = native
queue_run_delay = 1s
minimal_backoff_time = 1s
maximal_backoff_time = 2s
maillog_file_prefixes = @BASE@
maillog_file = @BASE@/postfix/postfix.log
smtpd_tls_cert_file = @BASE@/tls/server.pem
smtpd_tls_key_file = @BASE@/tls/server.key
smtpd_tls_security_level = may
smtpd_sasl_type = dovecot
smtpd_sasl_path = @BASE@/dovecot/run/auth-postfix
# Mail for sink.test is taken and thrown away (delivery benchmarks); mail
# for dead.example is taken and returned with a delivery status notification
# (bounce tests), which needs the recipient accepted at RCPT TO first.
transport_maps = inline:{sink.test=discard:, {dead.example = error:5.1.1 mailbox unavailable}}
smtpd_reject_unlisted_recipient = no
)";

// Port 25 takes mail without a login, 587 demands STARTTLS and then a login, and 465 speaks TLS
// from the first byte and also demands a login. The chroot column is "n" throughout, so smtpd can
// reach Dovecot's login socket, which lies outside the Postfix spool.
const char* kPostfixMaster = R"(# service type private unpriv chroot wakeup maxproc command
@HOST@:25 inet n - n - - smtpd
@HOST@:587 inet n - n - - smtpd
  -o smtpd_tls_security_level=encrypt
  -o smtpd_tls_auth_only=yes
  -o smtpd_sasl_auth_enable=yes
  -o smtpd_client_restrictions=permit_sasl_authenticated,reject
  -o smtpd_relay_restrictions=permit_sasl_authenticated,reject
  -o smtpd_recipient_restrictions=permit_sasl_authenticated,reject
@HOST@:465 inet n - n - - smtpd
  -o smtpd_tls_wrappermode=yes
  -o smtpd_sasl_auth_enable=yes
  -o smtpd_client_restrictions=permit_sasl_authenticated,reject
  -o smtpd_relay_restrictions=permit_sasl_authenticated,reject
  -o smtpd_recipient_restrictions=permit_sasl_authenticated,reject
pickup    unix  n - n 60 1 pickup
cleanup   unix  n - n - 0 cleanup
qmgr      unix  n - n 300 1 qmgr
rewrite   unix  - - n - - trivial-rewrite
bounce    unix  - - n - 0 bounce
defer     unix  - - n - 0 bounce
trace     unix  - - n - 0 bounce
verify    unix  - - n - 1 verify
flush     unix  n - n 1000? 0 flush
proxymap  unix  - - n - - proxymap
proxywrite unix - - n - 1 proxymap
smtp      unix  - - n - - smtp
relay     unix  - - n - - smtp
showq     unix  n - n - - showq
error     unix  - - n - - error
retry     unix  - - n - - error
discard   unix  - - n - - discard
local     unix  - n n - - local
virtual   unix  - n n - - virtual
lmtp      unix  - - n - - lmtp
anvil     unix  - - n - 1 anvil
scache    unix  - - n - 1 scache
tlsmgr    unix  - - n 1000? 1 tlsmgr
postlog   unix-dgram n - n - 1 postlogd
)";

std::string Fill(std::string text) {
    auto replace = [&](const std::string& key, const std::string& value) {
        // The search goes on behind the inserted value, so a value that contained its own key
        // could not loop for ever. Values are scanned again for the keys replaced after them.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    };
    replace("@BASE@", CMailStack::kBase);
    replace("@HOST@", CMailStack::kHost);
    replace("@DOMAIN@", CMailStack::kDomain);
    replace("@ISSUER@", CMailStack::kIssuer);
    return text;
}

}  // namespace

CMailStack::~CMailStack() {
    Stop();
}

// Works from the configuration and pid files on disk, not from this object's state, so it also
// ends servers left by a run that died. Call it only with the lock held, or it would end the
// servers of another run.
void CMailStack::KillStale() {
    // The postfix command needs its configuration folder. On a first run there is none, nor a
    // folder for Run's log.
    if (fs::exists(Base("postfix/etc/main.cf"))) {
        Run("postfix -c " + Base("postfix/etc") + " abort");
    }
    StopPid(Base("postfix/spool/pid/master.pid"), "master");
    StopPid(Base("dovecot/run/master.pid"), "dovecot");
    StopPid(Base("oauth/server.pid"), "python3");
}

// Returns an empty string on success, otherwise the reason as text, so a test can report it or
// skip. A second call while running succeeds without doing anything, and after a failure the lock
// is free again.
std::string CMailStack::Start() {
    if (running_) {
        return {};
    }
    if (::geteuid() != 0) {
        return "the private mail servers need root (ports 25 and 110, the servers' users)";
    }
    // All checks of the machine come before the lock, so a run that cannot work fails at once
    // instead of waiting for its turn.
    for (const char* program : {"dovecot", "postfix", "postconf"}) {
        if (!Which(program)) {
            return std::string(program) + " is not installed";
        }
    }
    if (UidOf("dovenull") == static_cast<uid_t>(-1) || UidOf("postfix") == static_cast<uid_t>(-1)) {
        return "the dovenull or postfix user is missing";
    }
    // One stack per machine; the lock goes with the process that holds it.
    lockFd_ = ::open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    bool locked = false;
    // Others' runs take seconds each; one that holds the stack for longer
    // than this has hung, and waiting on would hang this run too.
    for (int waited = 0; lockFd_ >= 0 && !locked && waited < kLockWaitSeconds * 10; ++waited) {
        // Tried without blocking every 100 ms, 900 * 10 = 9000 times, which makes the 900 seconds.
        // The lock belongs to the open file, and O_CLOEXEC above keeps the servers started later
        // from inheriting it and holding it after the test ends.
        locked = ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
        if (!locked) {
            Sleep(100);
        }
    }
    if (!locked) {
        if (lockFd_ >= 0) {
            ::close(lockFd_);
            lockFd_ = -1;
        }
        return "another run has held the mail stack (" + std::string(kLockFile) + ") for over " +
               std::to_string(kLockWaitSeconds) + " seconds";
    }
    // Has to stand between the lock and the next two steps: leftovers of a dead run would fail the
    // port check, and the pid files needed to stop them vanish with remove_all.
    KillStale();
    // A mail server of the machine's own (the packages' system services, say)
    // that listens on every address would answer in place of ours.
    for (int port : {110, 995, kLmtpPort, 25, 587, 465, kAuthPort}) {
        int fd = ConnectTo(port);
        if (fd >= 0) {
            ::close(fd);
            ::close(lockFd_);
            // With -1, Stop and the destructor leave everything alone, which is right here as
            // nothing has been started.
            lockFd_ = -1;
            return "another server already listens on " + Host() + ":" + std::to_string(port) +
                   " (stop the machine's own Dovecot and Postfix services to run these tests)";
        }
    }
    std::error_code error;
    // Each run starts with no mail, passwords, keys or logs from the one before.
    fs::remove_all(kBase, error);
    for (const char* sub : {"dovecot/run", "dovecot/state", "dovecot/oauth-keys/default/HS256", "mail",
                            "postfix/etc", "postfix/spool", "postfix/data", "tls", "oauth"}) {
        fs::create_directories(Base(sub), error);
    }
    ::chmod(kBase, 0755);
    ::chmod(Base("mail").c_str(), 0755);
    gid_t nogroup = 0;
    uid_t nobody = UidOf("nobody", &nogroup);
    // Dovecot writes mail as nobody and must be able to create domain and user folders below this
    // one.
    if (::chown(Base("mail").c_str(), nobody, nogroup) != 0) {
        return "cannot hand the mail folder to nobody";
    }
    std::string why;
    // The order counts, and the first failure ends the chain with its reason in `why`. Both
    // servers' configurations name the certificates, Dovecot's names the token key, and Postfix
    // relies on Dovecot's LMTP port and login socket.
    if (!MakeCertificates(why) || !MakeOAuthKey(why) || !StartDovecot(why) || !StartPostfix(why)) {
        // Read before Stop, so the logs end at the failure and not with the output of the
        // shutdown.
        std::string logs = Logs();
        // Cleans up although running_ is still false, because Stop goes by the lock and not by
        // that flag.
        Stop();
        return why + "\n" + logs;
    }
    running_ = true;
    return {};
}

// Makes a certificate authority of its own, then a server key with a signing request, then a
// server certificate signed by that authority. Beside these it writes the two CA bundles that
// TrustTestAuthority switches between.
bool CMailStack::MakeCertificates(std::string& why) {
    if (!Which("openssl")) {
        why = "openssl is not installed";
        return false;
    }
    const std::string tls = Base("tls");
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // Lists both the name and the address, so a client's name check passes whichever of the two it
    // connected to. The names go in a file for -extfile, since "openssl x509 -req" does not take
    // extensions over from the request by default.
    WriteText(tls + "/server.ext", "subjectAltName = DNS:" + std::string(kServerName) + ", IP:" + Host() +
                                       "\nextendedKeyUsage = serverAuth\n");
    bool made = Run("openssl req -x509" + key + " -keyout " + tls + "/ca.key -out " + tls +
                    "/ca.pem -days 2 -subj '/CN=Lorrow Test CA'") == 0 &&
                Run("openssl req" + key + " -keyout " + tls + "/server.key -out " + tls +
                    "/server.csr -subj '/CN=" + kServerName + "'") == 0 &&
                Run("openssl x509 -req -in " + tls + "/server.csr -CA " + tls + "/ca.pem -CAkey " + tls +
                    "/ca.key -CAcreateserial -days 2 -extfile " + tls + "/server.ext -out " + tls +
                    "/server.pem") == 0;
    if (!made) {
        why = "openssl could not make the test certificates";
        return false;
    }
    ::chmod((tls + "/server.key").c_str(), 0644);  // read by the servers' own users
    // OpenSSL's default verify paths follow SSL_CERT_FILE: the system's CAs
    // and ours, so the machine's own store stays untouched.
    std::string bundle = ReadText(kSystemBundle) + ReadText(tls + "/ca.pem");
    WriteText(TrustingBundle(), bundle);
    WriteText(SystemOnlyBundle(), ReadText(kSystemBundle));
    // Lets Dovecot find its password file from the start; until SetPassword adds an entry, no
    // secure* account can log in with a password.
    WriteText(Base("dovecot/passwd"), "");
    TrustTestAuthority(true);
    return true;
}

// Changes the environment of the whole test process, and Start leaves it at true. OpenSSL reads
// the variable when a context loads its default verify paths, so a context that has already loaded
// them keeps its earlier trust.
void CMailStack::TrustTestAuthority(bool trust) {
    ::setenv("SSL_CERT_FILE", (trust ? TrustingBundle() : SystemOnlyBundle()).c_str(), 1);
}

std::string CMailStack::TrustingBundle() {
    return Base("tls/trusting-bundle.pem");
}

std::string CMailStack::SystemOnlyBundle() {
    return Base("tls/system-bundle.pem");
}

// Matters for accounts whose name starts with "secure"; Dovecot lets the others in with any
// password. The file is rebuilt from the lines of the other accounts plus the new entry at the
// end.
bool CMailStack::SetPassword(const std::string& address, const std::string& password) {
    std::string file = Base("dovecot/passwd");
    std::string lines = ReadText(file);
    std::string entry = Lower(address) + ":{PLAIN}" + password + "\n";
    // Dovecot reads the file again when it changes; a later entry of the
    // same name would be ignored, so the old one goes.
    std::string kept;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        // Moves past the line end so that `line` keeps it and is copied unchanged; a last line
        // without one runs to the end of the text.
        end = end == std::string::npos ? lines.size() : end + 1;
        std::string line = lines.substr(at, end - at);
        if (line.rfind(Lower(address) + ":", 0) != 0) {
            kept += line;
        }
        at = end;
    }
    // Written aside and then renamed over the old file, so Dovecot sees either the old list or the
    // new one, never half of it.
    std::string temporary = file + ".new";
    return WriteText(temporary, kept + entry) && ::rename(temporary.c_str(), file.c_str()) == 0;
}

namespace {

// Characters outside the alphabet, such as '=' and line ends, are skipped, and leftover bits at
// the end are dropped.
std::string Base64Decode(std::string_view text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int digit = c >= 'A' && c <= 'Z'   ? c - 'A'
                    : c >= 'a' && c <= 'z' ? c - 'a' + 26
                    : c >= '0' && c <= '9' ? c - '0' + 52
                    : c == '+'             ? 62
                    : c == '/'             ? 63
                                           : -1;
        if (digit < 0) {
            continue;
        }
        // Each digit adds 6 bits, and a byte goes out once 8 are there. "TWE=" gives 19 and 22, so
        // 19 * 64 + 22 = 1238 with 12 bits; 1238 >> 4 = 77 is 'M' and 4 bits stay. The digit 4
        // makes 10 bits and yields 97, 'a'. Older bits may run off the top of `value`, as they
        // have been written already.
        value = value << 6 | static_cast<unsigned>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(value >> bits & 255);
        }
    }
    return out;
}

// The one place that names the key file: MakeOAuthKey writes it, MakeAccessToken signs with it,
// and the authorization server gets the path as an argument.
std::string KeyFile() {
    return Base("dovecot/oauth-keys/default/HS256/default");
}

}  // namespace

bool CMailStack::MakeOAuthKey(std::string& why) {
    // Dovecot looks the key up as <azp or default>/<alg>/<kid or default>
    // and reads it base64-encoded.
    // Base64 without a line end: Dovecot takes the whole file as the key.
    unsigned char key[32];
    // 32 bytes encode to 44 characters, and EVP_EncodeBlock adds a terminating zero, so 45 of the
    // 64 are used.
    unsigned char encoded[64];
    if (::RAND_bytes(key, sizeof key) != 1) {
        why = "OpenSSL could not make the token key";
        return false;
    }
    // The returned length, 44, leaves out the terminating zero, so the zero does not get into the
    // file.
    int length = ::EVP_EncodeBlock(encoded, key, sizeof key);
    WriteText(KeyFile(), std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(length)));
    // Set explicitly, because the modes given at creation depend on the umask of whoever runs the
    // tests, and Dovecot's own users must get through to the key.
    for (const char* dir :
         {"dovecot/oauth-keys", "dovecot/oauth-keys/default", "dovecot/oauth-keys/default/HS256"}) {
        ::chmod(Base(dir).c_str(), 0755);
    }
    ::chmod(KeyFile().c_str(), 0644);
    WriteText(Base("dovecot/oauth2.conf"), Fill(kOAuth2Conf));
    return true;
}

// Builds a signed JWT (HS256) that Dovecot checks without asking any server. A negative lifetime
// gives a token that has already expired. The address goes into the JSON as it is, so it must not
// need escaping.
std::string CMailStack::MakeAccessToken(const std::string& address, long lifetimeSeconds, size_t padTo) {
    // The signature uses the 32 raw bytes, not their base64 text, since Dovecot decodes the file
    // as well before it checks.
    std::string key = Base64Decode(ReadText(KeyFile()));
    long now = static_cast<long>(::time(nullptr));
    std::string header = Base64Url(R"({"alg":"HS256","typ":"JWT"})");
    // The pad makes the token longer by about padTo characters, as base64 turns 3 bytes into 4:
    // padTo 4000 adds 3000 'x', which become 4000 characters. The token as a whole is longer than
    // padTo by its other parts.
    std::string claims = Base64Url(std::string(R"({"iss":")") + kIssuer + R"(","sub":")" + address +
                                   R"(","email":")" + address + R"(","iat":)" + std::to_string(now) +
                                   R"(,"exp":)" + std::to_string(now + lifetimeSeconds) + R"(,"pad":")" +
                                   std::string(padTo * 3 / 4, 'x') + "\"}");
    // The signature covers the encoded text with the dot, not the JSON, so these exact characters
    // must also be the ones sent.
    std::string signing = header + "." + claims;
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    ::EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                reinterpret_cast<const unsigned char*>(signing.data()), signing.size(), digest, sizeof digest,
                &length);
    return signing + "." + Base64Url(std::string_view(reinterpret_cast<char*>(digest), length));
}

// Needs a successful Start first, for the folder, the certificate and the token key. KillStale
// ends this server together with the others, through oauth/server.pid.
std::string CMailStack::StartAuthorizationServer() {
    if (!running_) {
        return "the mail stack is not running";
    }
    if (!Which("python3")) {
        return "python3 is not installed";
    }
#ifdef LORROW_TEST_SUPPORT_DIR
    const std::string script = LORROW_TEST_SUPPORT_DIR "/oauth_server.py";
#else
    // Declared so that the code after the #endif still compiles; the return below always leaves
    // first.
    const std::string script;
    return "this build does not know where tests/support/oauth_server.py is (LORROW_TEST_SUPPORT_DIR)";
#endif
    // The closing "&" puts the server in the background and the shell returns at once. Its status
    // therefore says nothing about the server, and the wait for the port decides instead.
    std::string command = "python3 " + script + " " + Base("oauth") + " " + Host() + " " +
                          std::to_string(kAuthPort) + " " + Base("tls/server.pem") + " " +
                          Base("tls/server.key") + " " + KeyFile() + " " + kIssuer + " >>" +
                          Base("setup.log") + " 2>&1 &";
    std::system(command.c_str());
    if (!WaitForPort(kAuthPort, 10000)) {
        return "the authorization server does not listen on " + Host() + ":" + std::to_string(kAuthPort) +
               "\n" + ReadText(Base("setup.log"));
    }
    return {};
}

// `path` follows the port directly, so it must begin with a slash.
std::string CMailStack::AuthorizationUrl(const std::string& path) {
    return "https://" + Host() + ":" + std::to_string(kAuthPort) + path;
}

// Replaces the file by a rename, so a reader gets the old or the new JSON whole.
bool CMailStack::SetAuthorizationControl(const std::string& json) {
    std::string file = Base("oauth/control.json");
    return WriteText(file + ".new", json) && ::rename((file + ".new").c_str(), file.c_str()) == 0;
}

// Empty when there is no state file.
std::string CMailStack::AuthorizationState() {
    return ReadText(Base("oauth/state.json"));
}

bool CMailStack::StartDovecot(std::string& why) {
    std::string conf = Base("dovecot/dovecot.conf");
    WriteText(conf, Fill(kDovecotConf));
    if (Run("dovecot -c " + conf) != 0) {
        why = "dovecot did not start";
        return false;
    }
    // The dovecot command returns once its master has gone into the background, so the listeners
    // are probed as well. Each port gets its own 10 seconds.
    if (!WaitForPort(110, 10000) || !WaitForPort(995, 10000) || !WaitForPort(kLmtpPort, 10000)) {
        why = "dovecot does not listen on " + Host() + ":110, :995 and :24";
        return false;
    }
    return true;
}

bool CMailStack::StartPostfix(std::string& why) {
    std::string etc = Base("postfix/etc");
    WriteText(etc + "/main.cf", Fill(kPostfixMain));
    WriteText(etc + "/master.cf", Fill(kPostfixMaster));
    gid_t group = 0;
    uid_t postfix = UidOf("postfix", &group);
    // Postfix keeps its data folder under the mail_owner account, while this one was just made by
    // root.
    if (::chown(Base("postfix/data").c_str(), postfix, group) != 0) {
        why = "cannot hand the postfix data folder to postfix";
        return false;
    }
    // set-permissions comes first because the spool and data folders were created bare, without
    // the owners and modes Postfix expects.
    if (Run("postfix -c " + etc + " set-permissions") != 0 || Run("postfix -c " + etc + " start") != 0) {
        why = "postfix did not start";
        return false;
    }
    // Start reports success only when all three listeners answer, so a test can connect right
    // after it.
    if (!WaitForPort(25, 10000) || !WaitForPort(587, 10000) || !WaitForPort(465, 10000)) {
        why = "postfix does not listen on " + Host() + ":25, :587 and :465";
        return false;
    }
    return true;
}

// Holding the lock, not running_, decides whether there is something to stop, so a half-finished
// Start is cleaned up too. The servers must be gone before the lock is released, or the next run
// would meet their ports. The files stay until the next Start clears them.
void CMailStack::Stop() {
    if (lockFd_ < 0) {
        return;
    }
    KillStale();
    running_ = false;
    ::close(lockFd_);  // releases the lock
    lockFd_ = -1;
}

std::string CMailStack::MailboxPath(const std::string& address) const {
    std::string lower = Lower(address);
    size_t at = lower.find('@');
    std::string local = at == std::string::npos ? lower : lower.substr(0, at);
    std::string domain = at == std::string::npos ? Lower(kDomain) : lower.substr(at + 1);
    return Base("mail/" + domain + "/" + local);
}

// May be called again for a mailbox that exists; its messages stay. Everything is handed to
// nobody, as whom Dovecot opens it.
bool CMailStack::CreateMailbox(const std::string& address) {
    gid_t nogroup = 0;
    uid_t nobody = UidOf("nobody", &nogroup);
    std::string box = MailboxPath(address);
    std::error_code error;
    fs::path domain = fs::path(box).parent_path();
    fs::create_directories(domain, error);
    bool ok = ::chown(domain.c_str(), nobody, nogroup) == 0;
    for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
        std::string dir = box + sub;
        fs::create_directories(dir, error);
        // chown stands before `ok`, so it runs for each folder even after an earlier failure. It
        // also catches a folder that could not be created, since chown then fails.
        ok = ::chown(dir.c_str(), nobody, nogroup) == 0 && ok;
        ::chmod(dir.c_str(), 0700);
    }
    return ok;
}

std::pair<std::string, std::string> CMailStack::NewMessagePath(const std::string& address) {
    // Maildir names sort by their time part; a growing counter keeps the order
    // in which messages were placed.
    ++placed_;
    // With placed_ at 7 the name starts "1000000007.M7P". These times lie in 2001, so Messages
    // lists placed messages before those Dovecot delivers under the current time.
    std::string name = std::to_string(1000000000 + placed_) + ".M" + std::to_string(placed_) + "P" +
                       std::to_string(::getpid()) + ".lorrow";
    return {MailboxPath(address) + "/tmp/" + name, MailboxPath(address) + "/new/" + name};
}

// The owner is changed first and the rename comes last, so a message shows up in new/ complete and
// readable for Dovecot. Both paths lie in the same mailbox, which a rename needs.
bool CMailStack::Deposit(const std::string& temporary, const std::string& final) {
    gid_t nogroup = 0;
    uid_t nobody = UidOf("nobody", &nogroup);
    return ::chown(temporary.c_str(), nobody, nogroup) == 0 &&
           ::rename(temporary.c_str(), final.c_str()) == 0;
}

// Puts the bytes in the mailbox exactly as given, past SMTP and LMTP, so no trace lines are added
// and the message is there on return.
bool CMailStack::PlaceMessage(const std::string& address, const std::string& bytes) {
    if (!CreateMailbox(address)) {
        return false;
    }
    auto [temporary, final] = NewMessagePath(address);
    return WriteText(temporary, bytes) && Deposit(temporary, final);
}

// Moves the file if it can, which saves copying a large one. A caller must not count on `path`
// existing afterwards, nor on its being gone.
bool CMailStack::PlaceMessageFile(const std::string& address, const std::string& path) {
    if (!CreateMailbox(address)) {
        return false;
    }
    auto [temporary, final] = NewMessagePath(address);
    std::error_code error;
    fs::rename(path, temporary, error);
    if (error) {
        // A rename fails across file systems, so the copy steps in. It also resets `error`, so the
        // return below judges the copy alone.
        fs::copy_file(path, temporary, fs::copy_options::overwrite_existing, error);
    }
    return !error && Deposit(temporary, final);
}

// Returns an empty string when the server took the message for all recipients, otherwise the first
// step that failed with the reply to it. Acceptance means the message is in the Postfix queue; it
// reaches the mailbox later, so follow up with WaitForMessages.
std::string CMailStack::Deliver(const std::string& from, const std::vector<std::string>& to,
                                const std::string& data) {
    int fd = ConnectTo(25);
    if (fd < 0) {
        return "cannot connect to " + Host() + ":25";
    }
    // Sends one command and checks that the reply starts with `code`. An empty command sends
    // nothing and just reads, which is how the greeting is taken.
    auto step = [&](const std::string& command, const char* code) -> std::string {
        if (!command.empty() && !SendAll(fd, command)) {
            return "send failed: " + command;
        }
        std::string reply = ReadSmtpReply(fd);
        return reply.rfind(code, 0) == 0 ? std::string() : command + " -> " + reply;
    };
    std::string body = DotStuff(data);
    // The closing dot must stand on a line of its own, so a text without a final line end gets
    // one. An empty text needs none, as the dot then follows the DATA line directly.
    if (!body.empty() && body.back() != '\n') {
        body += "\r\n";
    }
    std::string failure = step("", "220");
    if (failure.empty()) {
        failure = step("HELO client.test\r\n", "250");
    }
    if (failure.empty()) {
        failure = step("MAIL FROM:<" + from + ">\r\n", "250");
    }
    for (const std::string& recipient : to) {
        // After one refusal the remaining recipients are skipped and no DATA is sent, so it is all
        // recipients or none.
        if (failure.empty()) {
            failure = step("RCPT TO:<" + recipient + ">\r\n", "250");
        }
    }
    if (failure.empty()) {
        failure = step("DATA\r\n", "354");
    }
    if (failure.empty()) {
        failure = step(body + ".\r\n", "250");
    }
    SendAll(fd, "QUIT\r\n");
    ::close(fd);
    return failure;
}

// Returns the raw text of the messages, oldest first by the time in their names. A mailbox that
// does not exist yet gives an empty list.
std::vector<std::string> CMailStack::Messages(const std::string& address) const {
    struct Entry {
        long long stamp;
        std::string name;
        std::string path;
    };
    std::vector<Entry> entries;
    for (const char* sub : {"/new", "/cur"}) {
        std::error_code error;
        for (const auto& file : fs::directory_iterator(MailboxPath(address) + sub, error)) {
            struct stat st {};
            if (::stat(file.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
            // Dovecot renames files when it moves them to cur/ ("name:2,S"):
            // the part before the colon is the delivery's name.
            std::string name = file.path().filename().string();
            name = name.substr(0, name.find(':'));
            entries.push_back({0, name, file.path().string()});
        }
    }
    // "seconds.Mmicros..." names: order by the time they carry.
    for (Entry& e : entries) {
        size_t micro = e.name.find(".M");
        // "1700000000.M250P9.host" gives 1700000000 * 1000000 + 250. atoll stops at the first
        // character that is no digit, so the rest of the name does no harm. Sorting by name alone
        // would put M1000 before M250.
        e.stamp = std::atoll(e.name.c_str()) * 1000000 +
                  (micro == std::string::npos ? 0 : std::atoll(e.name.c_str() + micro + 2));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Equal times fall back to the name, so the order does not depend on how the folder was
        // listed.
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.name < b.name;
    });
    std::vector<std::string> messages;
    for (const Entry& e : entries) {
        messages.push_back(ReadText(e.path));
    }
    return messages;
}

// Looks every 50 ms and returns what is there when the time is up, so the caller must check the
// size. It may also hold more than `count` messages. With 0 milliseconds it looks once.
std::vector<std::string> CMailStack::WaitForMessages(const std::string& address, size_t count,
                                                     int milliseconds) const {
    std::vector<std::string> messages = Messages(address);
    for (int waited = 0; messages.size() < count && waited < milliseconds; waited += 50) {
        Sleep(50);
        messages = Messages(address);
    }
    return messages;
}

// Removes the messages but keeps the folders; a mailbox that does not exist is left as it is.
void CMailStack::EmptyMailbox(const std::string& address) {
    for (const char* sub : {"/new", "/cur"}) {
        std::error_code error;
        for (const auto& file : fs::directory_iterator(MailboxPath(address) + sub, error)) {
            fs::remove(file.path(), error);
        }
    }
}

// Cuts the lines that delivery put in front, so a test can compare the rest with what it sent.
// From "Return-Path: <a>", "Received: x", a folded "  by y" and "Subject: z", the result starts at
// Subject. A Received line further down stays, as the cut ends at the first other header.
std::string CMailStack::WithoutTraceLines(const std::string& message) {
    size_t at = 0;
    bool inTrace = false;
    while (at < message.size()) {
        size_t end = message.find('\n', at);
        end = end == std::string::npos ? message.size() : end + 1;
        std::string_view line(message.data() + at, end - at);
        bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        // A folded line belongs to the header above it, so it is cut only after a trace line. If
        // the message opens with one, inTrace is still false and nothing is cut.
        if (continuation ? !inTrace
                         : !(line.rfind("Return-Path:", 0) == 0 || line.rfind("Delivered-To:", 0) == 0 ||
                             line.rfind("Received:", 0) == 0)) {
            break;
        }
        inTrace = true;
        at = end;
    }
    return message.substr(at);
}

// A log that was never written leaves its section empty, so this can be called at any stage of
// Start.
std::string CMailStack::Logs() const {
    return "--- setup\n" + ReadText(Base("setup.log")) + "--- dovecot\n" +
           ReadText(Base("dovecot/dovecot.log")) + "--- postfix\n" + ReadText(Base("postfix/postfix.log")) +
           "--- authorization server\n" + ReadText(Base("oauth/server.log"));
}

}  // namespace lorrow::test
