// fuzz_seeds DIR - writes a small seed corpus for each fuzz target under
// DIR/list_file, DIR/profile and DIR/mime_post, made by our own encoders so that the
// fuzzers start from well-formed input.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "store/ListFile.h"

namespace {

// Binary mode keeps the bytes as given, without line-end translation; an older seed of that name
// is overwritten.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string lists = dir + "/list_file";
    std::string profiles = dir + "/profile";
    ::mkdir(dir.c_str(), 0755);
    ::mkdir(lists.c_str(), 0755);
    ::mkdir(profiles.c_str(), 0755);

    lorrow::CMemberList list;
    Write(lists + "/empty", lorrow::EncodeListFile(list));
    // Two records that differ in having a name, in status and in whether the date ends with a
    // zone.
    list.members = {{"ann@example.org", "", "Active", "Wed, Mar 05, 1997 14:03"},
                    {"bob@example.org", "Bob", "Active RO", "Thu, Mar 06, 1997 09:10 CET"}};
    Write(lists + "/two", lorrow::EncodeListFile(list));
    // A text of 300 characters, a length that does not fit in one byte.
    list.members = {{std::string(300, 'x'), "", "Banned", ""}};
    Write(lists + "/long_text", lorrow::EncodeListFile(list));
    // Goes into the same folder because the list fuzz target feeds every input to both the member
    // and the digest decoder.
    lorrow::CDigestList digest;
    digest.members = {{"dee@example.org", "", "Active PO", "Fri, Mar 07, 1997 10:00"}};
    Write(lists + "/digest", lorrow::EncodeListFile(digest));

    // Three lines, Current, Master and 12, stand before the first section, and the body already
    // holds Master=3 under [Current].
    Write(profiles + "/settings",
          "Current\nMaster\n12\n[Setup]\r\nPOP Server=pop.example.org\r\nTime Out=30\r\n\r\n"
          "[Current]\r\nMaster=3\r\nCommand=0\r\n[\x01other]\r\n\x01key=kept\r\n");
    // Here the leading lines name a section that the body lacks; there are also spaces around the
    // equals sign and bare LF line ends.
    Write(profiles + "/new_section", "Options\nLogging\n1\n[Setup]\nUser ID = me \n");
    // Malformed on purpose: an unclosed section header, a line without an equals sign, an empty
    // key, names in another letter case and no final line end.
    Write(profiles + "/odd_lines", "Setup\nkey\nv\n[Setup\nno equals\n=empty key\n[setup]\nKEY=old");

    // Received messages: the header, an empty line, the body.
    std::string posts = dir + "/mime_post";
    ::mkdir(posts.c_str(), 0755);
    Write(posts + "/plain", "From: a@b\r\nSubject: hi\r\n\r\nHello.\r\n");
    // One multipart inside another, with a quoted and an unquoted boundary, and one word written
    // both in quoted-printable and as an HTML entity.
    Write(posts + "/alternative",
          "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
          "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\nContent-Type: text/plain; "
          "charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nCaf=C3=A9\r\n--a\r\n"
          "Content-Type: text/html\r\n\r\n<p>Caf&eacute; &#x263A;</p>\r\n--a--\r\n--m\r\n"
          "Content-Type: application/pdf; name=x.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
          "JVBERi0=\r\n--m--\r\n");
    // The Precedence value sits on a folded continuation line, and the text ends in a line without
    // a colon, with no empty line or body.
    Write(posts + "/auto", "Auto-Submitted: auto-replied\r\nPrecedence:\r\n bulk\r\nX-Loop: x\r\nno colon");
    return 0;
}
