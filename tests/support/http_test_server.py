#!/usr/bin/env python3
"""HTTP and HTTPS test server for the tests that make requests, on 127.0.0.1 only.

Usage: http_test_server.py NAME=CERT:KEY ...
Serves plain HTTP and one HTTPS port per NAME, all on free ports, and prints
"ports http=<n> NAME=<n> ..." on one line once they accept connections.
Ends when its standard input closes.
"""

import os
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

# Upper bound of every wait, so that nothing outlives a lost client for long.
STALL_SECONDS = 20

COUNTS = {}
COUNT_LOCK = threading.Lock()


def pattern(size):
    return bytes((i * 7 + (i >> 8)) & 0xFF for i in range(size))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # Headers and body go out as separate writes; no waiting on delayed ACKs.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, format, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def request_body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        self.route(b"")

    def do_POST(self):
        self.route(self.request_body())

    def route(self, body):
        url = urlsplit(self.path)
        query = dict(parse_qsl(url.query))
        parts = url.path.strip("/").split("/")
        name = parts[0]
        if name == "status":
            code = int(parts[1])
            self.reply(code, b"" if code in (204, 304) else ("status %d" % code).encode())
        elif name == "missing":
            self.reply(404, b"<html><body>No such page</body></html>", [("Content-Type", "text/html")])
        elif name == "chain":
            left = int(parts[1])
            if left > 0:
                self.reply(302, b"moved on", [("Location", "/chain/%d" % (left - 1)), ("X-Hop", str(left))])
            else:
                self.reply(200, b"end of chain", [("X-Chain", "end")])
        elif name == "redirect":
            self.reply(int(query.get("code", "302")), b"redirecting", [("Location", query["to"])])
        elif name == "cookies":
            cookies = [("Set-Cookie", "%s=%s; Path=/" % pair) for pair in sorted(query.items())]
            self.reply(200, b"cookies set", cookies)
        elif name == "echo":
            # The request as received: method and path, header lines, a blank line, the body.
            text = "%s %s\n" % (self.command, self.path)
            text += "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            self.reply(200, text.encode("latin-1") + b"\n" + body)
        elif name == "body":
            # The body is the query's "data", percent-decoded: any bytes, zero included.
            raw = dict(parse_qsl(url.query, encoding="latin-1"))
            self.reply(200, raw.get("data", "").encode("latin-1"))
        elif name == "level":
            # A level-check reply naming the uid as received.
            self.reply(200, ("today,%s,seconds-to-next,3600" % query.get("uid", "")).encode())
        elif name == "count":
            # How often this path was asked for, counting this request.
            with COUNT_LOCK:
                COUNTS[url.path] = COUNTS.get(url.path, 0) + 1
                count = COUNTS[url.path]
            self.reply(200, str(count).encode())
        elif name == "large":
            self.reply(200, pattern(int(query["size"])))
        elif name == "slow":
            self.slow()
        elif name == "stall":
            self.stall()
        elif name == "stall-body":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.stall()
        elif name == "flood":
            # "size" bytes with no length, then the connection held open unless "close".
            self.close_connection = True
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            left = int(query["size"])
            chunk = b"f" * (1 << 20)
            while left > 0:
                n = min(left, len(chunk))
                self.wfile.write(chunk[:n])
                left -= n
            self.wfile.flush()
            if "close" not in query:
                self.stall()
        elif name == "trailer":
            # An interim response, then a chunked body with a trailer field.
            self.close_connection = True
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n"
                             b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-Before: 1\r\n"
                             b"Trailer: X-Checksum\r\nConnection: close\r\n\r\n"
                             b"5\r\nhello\r\n6\r\n world\r\n0\r\nX-Checksum: abc\r\n\r\n")
        elif name == "cut-headers":
            # A whole reply, cut after its first "at" bytes by the connection's end.
            self.close_connection = True
            whole = (b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-A: 1\r\n\r\nok")
            self.wfile.write(whole[:int(query["at"])])
        elif name == "bare-lf":
            self.close_connection = True
            self.wfile.write(b"HTTP/1.1 200 OK\nContent-Length: 2\nX-Short: a\nConnection: close\n\nok")
        else:
            self.reply(400, b"unknown route")

    def slow(self):
        self.send_response(200)
        self.send_header("Content-Length", str(1 << 24))
        self.end_headers()
        deadline = time.monotonic() + STALL_SECONDS
        while time.monotonic() < deadline:
            self.wfile.write(b"x" * 1024)
            self.wfile.flush()
            time.sleep(0.02)
        self.close_connection = True

    def stall(self):
        deadline = time.monotonic() + STALL_SECONDS
        while time.monotonic() < deadline:
            time.sleep(0.05)
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that give up (aborted, timed out, refused certificates) are expected.
        pass


def tls_server(cert, key):
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def main():
    servers = [("http", Server(("127.0.0.1", 0), Handler))]
    for arg in sys.argv[1:]:
        name, files = arg.split("=", 1)
        cert, key = files.split(":", 1)
        servers.append((name, tls_server(cert, key)))
    for _, server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ports " + " ".join("%s=%d" % (name, s.server_address[1]) for name, s in servers), flush=True)
    sys.stdin.read()
    os._exit(0)


if __name__ == "__main__":
    main()
