#!/usr/bin/env python3
"""A small OAuth 2.0 authorization server for the tests, over TLS.

Endpoints: GET /authorize (authorization code with PKCE S256: redirects to
the client's redirect_uri with code and state), POST /token (grant types
authorization_code, refresh_token with rotation, and the device code), POST
/device (RFC 8628). Access tokens are HS256 JWTs signed with the key that the
private Dovecot validates locally, so a token this server issues logs in.

The tests steer it through BASE/control.json, read at every request:
  email             the account tokens are issued for
  lifetime          access token lifetime in seconds (default 3600)
  rotate            each refresh hands out a new refresh token (default true)
  revoked           every refresh token is refused with invalid_grant
  device            the answers of successive device polls, of
                    "authorization_pending", "slow_down", "expired_token",
                    "access_denied", "grant" (the last one repeats)
  interval          the device poll interval it announces (default 1)
and read what happened in BASE/state.json: counts of each grant, the
device polls' times and the refresh tokens still valid and those retired.
"""
import base64
import hashlib
import hmac
import json
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BASE, HOST, PORT, CERT, KEY, SIGNING_KEY_FILE, ISSUER = sys.argv[1:8]
LOCK = threading.Lock()
STATE = {
    "authorization_code": 0,
    "refresh_token": 0,
    "device_code": 0,
    "refused_refresh": 0,
    "device_polls": [],
    "valid_refresh": {},
    "retired_refresh": [],
}
CODES = {}
DEVICES = {}


def control():
    try:
        with open(os.path.join(BASE, "control.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def save_state():
    path = os.path.join(BASE, "state.json")
    with open(path + ".new", "w") as f:
        json.dump(STATE, f)
    os.replace(path + ".new", path)


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def jwt(email, lifetime):
    key = base64.b64decode(open(SIGNING_KEY_FILE).read().strip())
    now = int(time.time())
    header = b64url(json.dumps({"alg": "HS256", "typ": "JWT"}).encode())
    claims = b64url(json.dumps({"iss": ISSUER, "sub": email, "email": email, "iat": now,
                                "nbf": now - 5, "exp": now + lifetime,
                                "jti": secrets.token_hex(8)}).encode())
    signing = (header + "." + claims).encode()
    return header + "." + claims + "." + b64url(hmac.new(key, signing, hashlib.sha256).digest())


def issue(email, with_refresh=True):
    c = control()
    lifetime = int(c.get("lifetime", 3600))
    answer = {"access_token": jwt(email, lifetime), "token_type": "Bearer", "expires_in": lifetime,
              "scope": "mail"}
    if with_refresh:
        refresh = "rt-" + secrets.token_hex(12)
        STATE["valid_refresh"][refresh] = email
        answer["refresh_token"] = refresh
    return answer


class Handler(BaseHTTPRequestHandler):
    def log_message(self, fmt, *args):
        with open(os.path.join(BASE, "server.log"), "a") as f:
            f.write("%s %s\n" % (self.command, self.path.split("?")[0]))

    def reply(self, status, body, headers=()):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def error(self, code, text, status=400):
        self.reply(status, {"error": code, "error_description": text})

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path != "/authorize":
            return self.error("not_found", "no such endpoint", 404)
        if query.get("response_type") != "code" or query.get("code_challenge_method") != "S256" \
                or not query.get("code_challenge") or not query.get("state") \
                or not query.get("redirect_uri"):
            return self.error("invalid_request", "code, S256, a challenge, state and redirect_uri needed")
        code = "code-" + secrets.token_hex(8)
        with LOCK:
            CODES[code] = dict(query, email=control().get("email", ""))
        target = query["redirect_uri"] + "?" + urllib.parse.urlencode(
            {"code": code, "state": query["state"]})
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        with LOCK:
            try:
                if self.path == "/device":
                    return self.device(form)
                if self.path == "/token":
                    return self.token(form)
                return self.error("not_found", "no such endpoint", 404)
            finally:
                save_state()

    def device(self, form):
        c = control()
        code = "dc-" + secrets.token_hex(8)
        DEVICES[code] = {"answers": list(c.get("device", ["grant"])), "email": c.get("email", "")}
        self.reply(200, {"device_code": code, "user_code": "LRW-" + secrets.token_hex(2).upper(),
                         "verification_uri": "https://%s:%s/device" % (HOST, PORT),
                         "interval": int(c.get("interval", 1)), "expires_in": 600})

    def token(self, form):
        grant = form.get("grant_type")
        c = control()
        if grant == "authorization_code":
            entry = CODES.pop(form.get("code", ""), None)
            if entry is None:
                return self.error("invalid_grant", "unknown or used code")
            verifier = form.get("code_verifier", "")
            if b64url(hashlib.sha256(verifier.encode()).digest()) != entry["code_challenge"]:
                return self.error("invalid_grant", "the code verifier does not match")
            if form.get("redirect_uri") != entry["redirect_uri"]:
                return self.error("invalid_grant", "redirect_uri differs")
            STATE["authorization_code"] += 1
            return self.reply(200, issue(entry["email"]))
        if grant == "refresh_token":
            refresh = form.get("refresh_token", "")
            email = STATE["valid_refresh"].get(refresh)
            if c.get("revoked") or email is None:
                STATE["refused_refresh"] += 1
                return self.error("invalid_grant", "The refresh token has been revoked or has expired.")
            STATE["refresh_token"] += 1
            if c.get("rotate", True):
                del STATE["valid_refresh"][refresh]
                STATE["retired_refresh"].append(refresh)
                return self.reply(200, issue(email))
            return self.reply(200, issue(email, with_refresh=False))
        if grant == "urn:ietf:params:oauth:grant-type:device_code":
            entry = DEVICES.get(form.get("device_code", ""))
            if entry is None:
                return self.error("invalid_grant", "unknown device code")
            STATE["device_polls"].append(time.time())
            answer = entry["answers"].pop(0) if len(entry["answers"]) > 1 else entry["answers"][0]
            if answer == "grant":
                del DEVICES[form["device_code"]]
                STATE["device_code"] += 1
                return self.reply(200, issue(entry["email"]))
            return self.error(answer, "device answer " + answer)
        return self.error("unsupported_grant_type", "grant %s" % grant)


# The state exists before the port answers, so a test never reads it missing.
save_state()
server = ThreadingHTTPServer((HOST, int(PORT)), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(BASE, "server.pid"), "w") as f:
    f.write(str(os.getpid()))
server.serve_forever()
