#!/usr/bin/env python3
"""A scripted web server for tests: plain HTTP and HTTPS on one port.

    python3 formserver.py DIR

Makes a throw-away test CA and a server certificate for 127.0.0.1 and
localhost in DIR (DIR/ca.pem is the CA to trust; nothing is committed),
listens on 127.0.0.1 on a free port and prints "PORT <n>" on stdout once it
accepts connections. A connection whose first byte opens a TLS handshake is
served over TLS ("https"), any other as plain HTTP ("http"). Over TLS it
offers HTTP/2 and HTTP/1.1 by ALPN, but speaks HTTP/1.1 only. The server exits
when its stdin reaches end of file (its parent closed the pipe or died) or
on SIGTERM.

Every request is stored, before it is answered, as DIR/request-NNNN (from
0001 up): a first line "https" or "http", then the request's raw bytes as
received (request line, headers, blank line, body).

Replies are read from DIR/replies, read anew for every request so a test may
rewrite it between posts (write a temporary file and rename it over). The
file holds reply blocks; the first block whose filters match is used, and a
request that matches none gets "404 Not Found". A block:

    reply
    scheme https            (filter, optional: http or https)
    path /php/check2.php    (filter, optional: the request path exactly)
    status 200 OK           (optional, default "200 OK")
    header Content-Type: text/plain; charset=utf-8   (any number)
    gzip                    (optional: gzip the body, add Content-Encoding)
    repeat 2000000          (optional: the body is repeated this many times)
    mode normal             (normal | silent: read the request, never
                             answer | trickle: send the head, then one body
                             byte every 500 ms | close: close at once)
    body-hex 3c76657273696f6e3e   (optional: the body's bytes in hex)
    end

Content-Length is always sent for the whole body. Test programs start this
through tests/net/testserver.h (GoogleTest) or tests/app/support/testserver.h
(Qt Test).
"""

import gzip
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

DIR = sys.argv[1]
counter_lock = threading.Lock()
counter = [0]


def make_certificates():
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=DIR,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Marvetta Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    with open(os.path.join(DIR, "server.ext"), "w") as f:
        f.write("[req]\ndistinguished_name = dn\n[dn]\n[v3_server]\n"
                "subjectAltName = IP:127.0.0.1, DNS:localhost\n"
                "basicConstraints = CA:FALSE\n"
                "extendedKeyUsage = serverAuth\n")
    run("req", "-x509", *ec, "-keyout", "server.key", "-out", "server.pem",
        "-days", "2", "-subj", "/CN=127.0.0.1", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-extensions", "v3_server", "-config", "server.ext")


def read_replies():
    try:
        with open(os.path.join(DIR, "replies"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    blocks, block = [], None
    for line in lines:
        key, _, value = line.partition(" ")
        if key == "reply":
            block = {"headers": [], "status": "200 OK", "mode": "normal",
                     "body": b"", "repeat": 1, "gzip": False}
        elif block is None:
            continue
        elif key == "end":
            blocks.append(block)
            block = None
        elif key == "header":
            block["headers"].append(value)
        elif key == "body-hex":
            block["body"] = bytes.fromhex(value)
        elif key == "repeat":
            block["repeat"] = int(value)
        elif key == "gzip":
            block["gzip"] = True
        else:
            block[key] = value
    return blocks


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def serve(conn):
    conn.settimeout(30)
    first = conn.recv(1, socket.MSG_PEEK)
    scheme = "https" if first == b"\x16" else "http"
    if scheme == "https":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(DIR, "server.pem"),
                                os.path.join(DIR, "server.key"))
        # Offered as public servers offer it; a client that picks h2 gets
        # HTTP/1.1 bytes back and fails.
        context.set_alpn_protocols(["h2", "http/1.1"])
        try:
            conn = context.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError):
            return  # the client refused our certificate
    request = read_request(conn)
    if not request:
        return
    with counter_lock:
        counter[0] += 1
        number = counter[0]
    name = os.path.join(DIR, "request-%04d" % number)
    with open(name + ".tmp", "wb") as f:
        f.write(scheme.encode() + b"\n" + request)
    os.replace(name + ".tmp", name)

    path = request.split(b"\r\n", 1)[0].split(b" ")[1].decode("latin-1")
    reply = None
    for block in read_replies():
        if block.get("scheme", scheme) == scheme and block.get("path", path) == path:
            reply = block
            break
    if reply is None:
        reply = {"headers": [], "status": "404 Not Found", "mode": "normal",
                 "body": b"", "repeat": 1, "gzip": False}

    mode = reply["mode"]
    if mode == "close":
        return
    if mode == "silent":
        time.sleep(20)
        return
    body = reply["body"] * reply["repeat"]
    headers = list(reply["headers"])
    if reply["gzip"]:
        body = gzip.compress(body)
        headers.append("Content-Encoding: gzip")
    headers.append("Content-Length: %d" % len(body))
    head = "HTTP/1.1 %s\r\n%s\r\n\r\n" % (reply["status"], "\r\n".join(headers))
    conn.sendall(head.encode("latin-1"))
    if mode == "trickle":
        for i in range(len(body)):
            conn.sendall(body[i:i + 1])
            time.sleep(0.5)
    else:
        conn.sendall(body)
    try:
        conn.shutdown(socket.SHUT_WR)
        conn.recv(1)
    except OSError:
        pass


def handle(conn):
    try:
        serve(conn)
    except OSError:
        pass
    finally:
        conn.close()


def watch_stdin():
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


def main():
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    make_certificates()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


main()
