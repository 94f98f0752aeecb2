#!/usr/bin/env python3
"""A local fake of the cloud services, for the cloud tests and the desktop host.

Usage: fake_cloud.py --dir D [--lifetime SECONDS]
Makes test certificates in D (D/ca.pem is the CA the engine must trust), serves
HTTPS on 127.0.0.1 with a certificate of that CA ("https"), HTTPS with a
certificate of another CA ("other") and a plain control port ("control"), all on
free ports, and prints "ports https=<n> other=<n> control=<n>" once they accept
connections. Ends when its standard input closes or after the lifetime.

Requests to the HTTPS ports are journalled and answered by, in this order: the
first reply queued for their method and path; the service whose prefix starts
the path (a module in services/); otherwise 404.

Control port, JSON in and out:
  POST /reply    {"method", "path", "status", "headers": ["Name: value"],
                  "body": base64, "hold": bool, "releasedBy": path}  queues one
                 reply; a held reply keeps its request waiting until /release,
                 reset or, with releasedBy, the next request to that path
  POST /release  {"method", "path"} (both optional) answers the held requests
  GET  /journal  every request in order: method, target, path, query [[k, v]],
                 headers ["Name: value"], body (base64), state ("answered",
                 "held", "released", "abandoned") and status
  POST /reset    empties queue and journal, abandons held requests, resets
                 every service's state
  GET  /state/NAME, PUT /state/NAME   read or seed a service's state
"""

import argparse
import base64
import importlib
import json
import os
import pkgutil
import socket
import ssl
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# Nothing is written into the source tree.
sys.dont_write_bytecode = True

from cloudservice import Reply, Request  # noqa: E402

# Upper bound of every wait, so that nothing outlives a lost client for long.
STALL_SECONDS = 20


def b64(data):
    return base64.urlsafe_b64encode(data).decode("ascii")


def unb64(text):
    return base64.urlsafe_b64decode(text.encode("ascii")) if text else b""


def load_services():
    services = {}
    for info in pkgutil.iter_modules([os.path.join(HERE, "services")]):
        if info.name.startswith("_"):
            continue
        module = importlib.import_module("services." + info.name)
        service = module.SERVICE()
        services[service.name] = service
    return services


class Held:
    def __init__(self, entry, reply, released_by=None):
        self.entry = entry
        self.reply = reply
        self.released_by = released_by
        self.event = threading.Event()
        self.released = False

    def release(self):
        self.released = True
        self.event.set()


class Cloud:
    def __init__(self, services):
        self.lock = threading.Lock()
        self.services = services
        self.queue = []
        self.journal = []
        self.held = []
        self.base_url = ""

    def reset(self):
        with self.lock:
            self.queue = []
            self.journal = []
            held, self.held = self.held, []
            for service in self.services.values():
                service.reset()
        for h in held:
            h.event.set()

    def take_reply(self, method, path):
        for i, queued in enumerate(self.queue):
            if queued["method"] == method and queued["path"] == path:
                return self.queue.pop(i)
        return None

    def answer(self, request, entry):
        """The reply, or a Held the caller waits on."""
        with self.lock:
            self.journal.append(entry)
            waiting = [h for h in self.held if h.released_by == request.path]
            self.held = [h for h in self.held if h not in waiting]
            for h in waiting:
                h.release()
            queued = self.take_reply(request.method, request.path)
            if queued is not None:
                reply = Reply(queued.get("status", 200), unb64(queued.get("body", "")), queued.get("headers", []))
                if queued.get("hold") or queued.get("releasedBy"):
                    held = Held(entry, reply, queued.get("releasedBy"))
                    entry["state"] = "held"
                    self.held.append(held)
                    return held
                return reply
            for service in self.services.values():
                if service.prefix and request.path.startswith(service.prefix):
                    reply = service.handle(request)
                    if reply is not None:
                        return reply
        return Reply(404, b"not found")

    def release(self, method, path):
        with self.lock:
            chosen = [h for h in self.held if (not method or h.entry["method"] == method)
                      and (not path or h.entry["path"] == path)]
            self.held = [h for h in self.held if h not in chosen]
            for h in chosen:
                h.release()
        return len(chosen)


class CloudHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = STALL_SECONDS
    cloud = None

    def setup(self):
        super().setup()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, format, *args):
        pass

    def send(self, reply):
        self.send_response(reply.status)
        for line in reply.headers:
            name, _, value = line.partition(":")
            self.send_header(name.strip(), value.strip())
        self.send_header("Content-Length", str(len(reply.body)))
        self.end_headers()
        self.wfile.write(reply.body)

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def handle_any(self):
        body = self.body()
        url = urlsplit(self.path)
        headers = list(self.headers.items())
        request = Request(self.command, self.path, url.path, parse_qsl(url.query, keep_blank_values=True),
                          headers, body, self.cloud.base_url)
        entry = {
            "method": self.command,
            "target": self.path,
            "path": url.path,
            "query": [list(p) for p in request.query],
            "headers": ["%s: %s" % h for h in headers],
            "body": b64(body),
            "state": "answered",
            "status": 0,
        }
        outcome = self.cloud.answer(request, entry)
        if isinstance(outcome, Reply):
            entry["status"] = outcome.status
            self.send(outcome)
            return
        outcome.event.wait(STALL_SECONDS)
        with self.cloud.lock:
            released = outcome.released
            entry["state"] = "released" if released else "abandoned"
            if released:
                entry["status"] = outcome.reply.status
        if released:
            self.send(outcome.reply)
        else:
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


class ControlHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = STALL_SECONDS
    cloud = None

    def log_message(self, format, *args):
        pass

    def send_json(self, status, value):
        data = json.dumps(value).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def read_json(self):
        length = int(self.headers.get("Content-Length", "0"))
        text = self.rfile.read(length) if length else b""
        return json.loads(text) if text.strip() else {}

    def do_GET(self):
        cloud = self.cloud
        if self.path == "/journal":
            with cloud.lock:
                self.send_json(200, json.loads(json.dumps(cloud.journal)))
        elif self.path.startswith("/state/"):
            service = cloud.services.get(self.path[len("/state/"):])
            if service is None:
                self.send_json(404, {"error": "no such service"})
            else:
                with cloud.lock:
                    self.send_json(200, service.state)
        else:
            self.send_json(404, {"error": "unknown control path"})

    def do_POST(self):
        cloud = self.cloud
        try:
            value = self.read_json()
        except ValueError:
            self.send_json(400, {"error": "bad JSON"})
            return
        if self.path == "/reply":
            with cloud.lock:
                cloud.queue.append(value)
            self.send_json(200, {})
        elif self.path == "/release":
            self.send_json(200, {"released": cloud.release(value.get("method"), value.get("path"))})
        elif self.path == "/reset":
            cloud.reset()
            self.send_json(200, {})
        elif self.path.startswith("/state/"):
            service = cloud.services.get(self.path[len("/state/"):])
            if service is None:
                self.send_json(404, {"error": "no such service"})
            else:
                with cloud.lock:
                    service.state = value
                self.send_json(200, {})
        else:
            self.send_json(404, {"error": "unknown control path"})

    do_PUT = do_POST


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that give up (timed out, refused certificates) are expected.
        pass


def make_handler(base, cloud):
    return type(base.__name__, (base,), {"cloud": cloud})


def tls_server(handler, cert, key):
    server = Server(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def main():
    parser = argparse.ArgumentParser(description="Local fake of the cloud services.")
    parser.add_argument("--dir", required=True, help="folder for the certificates; D/ca.pem is the CA")
    parser.add_argument("--lifetime", type=float, default=1800, help="seconds before it stops by itself")
    args = parser.parse_args()

    os.makedirs(args.dir, exist_ok=True)
    subprocess.run(["sh", os.path.join(HERE, "..", "make_certificates.sh"), args.dir], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    cloud = Cloud(load_services())
    handler = make_handler(CloudHandler, cloud)
    pem = lambda name: (os.path.join(args.dir, name + ".pem"), os.path.join(args.dir, name + ".key"))
    servers = [
        ("https", tls_server(handler, *pem("https"))),
        ("other", tls_server(handler, *pem("rogue"))),
        ("control", Server(("127.0.0.1", 0), make_handler(ControlHandler, cloud))),
    ]
    cloud.base_url = "https://127.0.0.1:%d" % servers[0][1].server_address[1]
    for _, server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ports " + " ".join("%s=%d" % (name, s.server_address[1]) for name, s in servers), flush=True)

    done = threading.Event()

    def wait_for_input():
        try:
            sys.stdin.read()
        except (OSError, ValueError):
            pass
        done.set()

    threading.Thread(target=wait_for_input, daemon=True).start()
    done.wait(args.lifetime)
    os._exit(0)


if __name__ == "__main__":
    main()
