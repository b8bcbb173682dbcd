#!/usr/bin/python3
"""A loopback HTTP server for Corla's tests.

Serves the folder given as its argument: programs under /cgi-bin/ run as
CGI (MapServer's mapserv, with the environment of this process, so
MAPSERVER_CONFIG_FILE reaches it), other paths as static files. Two paths
answer hostile replies: /big streams a capabilities document of up to
1 GiB without a length (far past any cap, so that a client's cut-off lands
while it still flows), /status/<code> answers that HTTP status with a short
text. /failmaps?after=<n>&how=<exception|drop|none> lets the next n
GetMap requests through and fails every later one, with a WMS service
exception or by closing the connection unanswered, until the next
/failmaps. /delaymaps?ms=<n> holds every later GetMap answer n milliseconds
(as a distant server's time per picture). Prints the port it listens on, then serves until killed.

Given a certificate and its key as two more arguments, it also speaks TLS
on a second port (printed on the next line): a proxy that hands each
connection's decrypted bytes to the plain server, so that both serve the
same answers.
"""
import functools
import http.server
import os
import socket
import ssl
import sys
import threading
import time

# The next GetMap request for a picture as wide as /stall?width=<n> names is
# never answered (its connection is held for two minutes).
stall_lock = threading.Lock()
stall_width = [None]


def stalled(path):
    """True, once, for the GetMap request that /stall names."""
    query = dict(item.split('=', 1) for item in path.split('?', 1)[-1].split('&') if '=' in item)
    width = {k.lower(): v for k, v in query.items()}.get('width')
    with stall_lock:
        if stall_width[0] is not None and width == stall_width[0]:
            stall_width[0] = None
            return True
    return False

# The GetMap requests still let through, and how the later ones fail.
fail_lock = threading.Lock()
fail_state = {'after': 0, 'how': 'none'}

# How long each GetMap answer is held, in seconds.
map_delay = [0.0]

SERVICE_EXCEPTION = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
                     b'<ServiceExceptionReport version="1.1.1"><ServiceException code="ChosenPiece">'
                     b'This piece is refused on purpose.</ServiceException></ServiceExceptionReport>\n')


def map_failure():
    """How this GetMap request fails, or None when it is let through."""
    with fail_lock:
        if fail_state['how'] == 'none':
            return None
        if fail_state['after'] > 0:
            fail_state['after'] -= 1
            return None
        return fail_state['how']


class Handler(http.server.CGIHTTPRequestHandler):
    cgi_directories = ['/cgi-bin']

    def log_message(self, format, *args):
        pass

    def end_headers(self):
        # Every answer is fetched anew: the tests count the requests.
        if not self.is_cgi():
            self.send_header('Cache-Control', 'no-store')
        super().end_headers()

    def do_GET(self):
        path = self.path.split('?', 1)[0]
        try:
            if path == '/big':
                self.send_response(200)
                self.send_header('Content-Type', 'text/xml')
                self.end_headers()
                self.wfile.write(b'<?xml version="1.0"?><WMT_MS_Capabilities version="1.1.1"><!--')
                chunk = b'x' * (1 << 20)
                for _ in range(1024):
                    self.wfile.write(chunk)
                self.wfile.write(b'--></WMT_MS_Capabilities>')
            elif path == '/stall':
                with stall_lock:
                    stall_width[0] = str(int(self.path.split('width=', 1)[1]))
                self.send_response(204)
                self.end_headers()
            elif path == '/failmaps':
                query = dict(item.split('=', 1) for item in self.path.split('?', 1)[1].split('&'))
                with fail_lock:
                    fail_state['after'] = int(query.get('after', '0'))
                    fail_state['how'] = query.get('how', 'none')
                self.send_response(204)
                self.end_headers()
            elif 'request=getmap' in self.path.lower() and stalled(self.path):
                time.sleep(120)
            elif 'request=getmap' in self.path.lower() and (failure := map_failure()) is not None:
                if failure == 'drop':
                    self.close_connection = True
                    return
                self.send_response(200)
                self.send_header('Content-Type', 'application/vnd.ogc.se_xml')
                self.send_header('Content-Length', str(len(SERVICE_EXCEPTION)))
                self.end_headers()
                self.wfile.write(SERVICE_EXCEPTION)
            elif path == '/delaymaps':
                map_delay[0] = min(int(self.path.split('ms=', 1)[1].split('&')[0]), 10000) / 1000.0
                self.send_response(204)
                self.end_headers()
            elif path.startswith('/status/'):
                code = int(path[len('/status/'):])
                body = b'Server says no.'
                self.send_response(code)
                self.send_header('Content-Type', 'text/plain')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            else:
                if map_delay[0] > 0 and 'request=getmap' in self.path.lower():
                    time.sleep(map_delay[0])
                super().do_GET()
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def pump(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for s in (source, target):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve_tls(listener, context, plain_port):
    while True:
        client, _ = listener.accept()
        threading.Thread(target=proxy, args=(client, context, plain_port), daemon=True).start()


def proxy(client, context, plain_port):
    try:
        secure = context.wrap_socket(client, server_side=True)
    except (OSError, ssl.SSLError):
        client.close()
        return
    try:
        backend = socket.create_connection(('127.0.0.1', plain_port))
    except OSError:
        secure.close()
        return
    threading.Thread(target=pump, args=(backend, secure), daemon=True).start()
    pump(secure, backend)


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = Server(('127.0.0.1', 0), handler)
    print(server.server_address[1], flush=True)
    if len(sys.argv) >= 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        listener = socket.create_server(('127.0.0.1', 0))
        print(listener.getsockname()[1], flush=True)
        threading.Thread(target=serve_tls, args=(listener, context, server.server_address[1]), daemon=True).start()
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == '__main__':
    main()
