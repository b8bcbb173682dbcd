#!/usr/bin/env python3
"""A report server on 127.0.0.1 for the sender's tests.

    report_server.py <folder> [--tls CERT KEY] [--lifetime SECONDS] [--discard]

Prints "port=<n>" once it listens. Each request is stored in <folder> as
<n>.head (request line and headers) and <n>.body, and its "METHOD target"
line is appended to <folder>/requests.log. The answer comes from
<folder>/routes.json, read again for every request:
    {"GET /path?query": {"status": 200, "body": "text"}, "POST /path": {...}}
A route may instead say "hang": true (never answer) or "close": true (close
without an answer), or give "repeat": n to send its body n times. Unlisted
requests get 404 with an empty body. With --discard, bodies are read and
dropped instead of stored. The server ends after its lifetime.
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time

folder = sys.argv[1]
args = sys.argv[2:]
tls = None
lifetime = 120.0
discard = False
while args:
    if args[0] == "--tls":
        tls = (args[1], args[2])
        args = args[3:]
    elif args[0] == "--discard":
        discard = True
        args = args[1:]
    elif args[0] == "--lifetime":
        lifetime = float(args[1])
        args = args[2:]
    else:
        sys.exit("unknown argument " + args[0])

counter = [0]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        if discard:
            left = length
            while left > 0:
                left -= len(self.rfile.read(min(left, 1 << 20)) or b"x" * left)
            body = b""
        else:
            body = self.rfile.read(length) if length > 0 else b""
        with lock:
            counter[0] += 1
            n = counter[0]
            with open(os.path.join(folder, "%d.head" % n), "wb") as f:
                lines = [self.requestline] + ["%s: %s" % item for item in self.headers.items()]
                f.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
            with open(os.path.join(folder, "%d.body" % n), "wb") as f:
                f.write(body)
            with open(os.path.join(folder, "requests.log"), "a") as f:
                f.write("%s %s\n" % (self.command, self.path))
        try:
            with open(os.path.join(folder, "routes.json")) as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get("%s %s" % (self.command, self.path))
        if route is None:
            route = {"status": 404, "body": ""}
        if route.get("hang"):
            time.sleep(lifetime)
            return
        if route.get("close"):
            self.close_connection = True
            return
        data = route.get("body", "").encode("latin-1") * int(route.get("repeat", 1))
        self.send_response(route.get("status", 200))
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = handle_any
    do_POST = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if tls:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(tls[0], tls[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Timer(lifetime, lambda: os._exit(0)).start()
print("port=%d" % server.server_address[1], flush=True)
server.serve_forever()
