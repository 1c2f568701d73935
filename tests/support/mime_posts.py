#!/usr/bin/env python3
"""Posts as today's mail clients write them, built with Python's email
package, and the parts of a received copy, for the MIME tests.

  mime_posts.py build DIR LIST SENDER  writes DIR/<name>.eml (LF line ends)
                                       and DIR/<name>.parts for every post
  mime_posts.py parts FILE             prints the leaf parts of a message
  mime_posts.py text FILE              prints a message's decoded text body

A parts line is "type|filename|sha256 of the decoded payload" (text payloads
with their line ends made LF, since the servers store LF)."""
import hashlib
import sys
from email import policy
from email.message import EmailMessage
from email.parser import BytesParser
from email.utils import format_datetime
from datetime import datetime, timezone

PDF = b"%PDF-1.4\n" + bytes(range(256)) * 40 + b"\n%%EOF\n"
DATE = format_datetime(datetime(2026, 12, 30, 8, 15, 0, tzinfo=timezone.utc))


def post(name, sender, to, subject):
    m = EmailMessage()
    m["From"] = sender
    m["To"] = to
    m["Subject"] = subject
    m["Date"] = DATE
    m["Message-ID"] = "<%s.author@example.org>" % name
    return m


def posts(to, sender):
    out = {}
    m = post("alternative", sender, to, "Caf\u00e9 plans for Friday")
    m.set_content("We meet at the caf\u00e9 at nine.\n\u2014 Carl\n")
    m.add_alternative("<html><body><p>We meet at the <b>caf\u00e9</b> at nine.</p></body></html>\n",
                      subtype="html")
    m.add_attachment(PDF, maintype="application", subtype="pdf", filename="plan.pdf")
    out["alternative"] = m

    m = post("utf8qp", sender, to, "Gr\u00fc\u00dfe aus K\u00f6ln")
    m.set_content("Sch\u00f6ne Gr\u00fc\u00dfe an alle, \u00e0 bient\u00f4t!\n" + "Lang " * 30 + "\n",
                  charset="utf-8", cte="quoted-printable")
    out["utf8qp"] = m

    m = post("base64text", sender, to, "Base64 note")
    m.set_content("A note sent in base64, \u00e9t\u00e9 2026.\n", charset="utf-8", cte="base64")
    out["base64text"] = m

    m = post("plain", sender, to, "Plain words")
    m.set_content("Just plain ASCII.\n.A line that starts with a dot\nThe end.\n")
    out["plain"] = m

    m = post("htmlonly", sender, to, "HTML only")
    m.set_content("<html><head><style>p {color: red}</style></head><body><p>Fish &amp; chips</p>"
                  "<p>at six</p></body></html>\n", subtype="html")
    out["htmlonly"] = m
    return out


def payload(part):
    data = part.get_payload(decode=True) or b""
    if part.get_content_maintype() == "text":
        data = data.replace(b"\r\n", b"\n")
    return data


def parts(message):
    lines = []
    for part in message.walk():
        if part.is_multipart():
            continue
        lines.append("%s|%s|%s" % (part.get_content_type(), part.get_filename() or "",
                                   hashlib.sha256(payload(part)).hexdigest()))
    return lines


def read(path):
    with open(path, "rb") as f:
        return BytesParser(policy=policy.default).parse(f)


def main():
    command = sys.argv[1]
    if command == "build":
        folder, to, sender = sys.argv[2:5]
        for name, m in posts(to, sender).items():
            with open("%s/%s.eml" % (folder, name), "wb") as f:
                f.write(m.as_bytes(policy=policy.default))
            with open("%s/%s.parts" % (folder, name), "w") as f:
                f.write("\n".join(parts(m)) + "\n")
    elif command == "parts":
        print("\n".join(parts(read(sys.argv[2]))))
    elif command == "text":
        body = read(sys.argv[2]).get_body(preferencelist=("plain",))
        sys.stdout.write(body.get_content())
    return 0


if __name__ == "__main__":
    sys.exit(main())
