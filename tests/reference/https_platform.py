"""A stand-in for the platform's HTTP API over TLS, with a certificate from a
test CA made on the spot.

    https_platform.py DIR HOST_NAME

Writes DIR/ca.pem (the test CA) and, once listening on 127.0.0.1 at a free
port, DIR/port. The server certificate names HOST_NAME ("127.0.0.1" as an IP
address, anything else as a DNS name). Serves until killed."""
import base64
import datetime
import http.server
import ipaddress
import json
import os
import ssl
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

folder, host_name = sys.argv[1], sys.argv[2]
API_KEY = "key/with+odd?chars\u00e9"
X_AUTH = base64.urlsafe_b64encode(API_KEY.encode()).decode().rstrip("=")
ACCESS = "access-token-0123456789"


def certificate(subject, issuer, key, issuer_key, ca, san=None):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
               .serial_number(x509.random_serial_number()).not_valid_before(now - datetime.timedelta(days=1))
               .not_valid_after(now + datetime.timedelta(days=2))
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if san is not None:
        builder = builder.add_extension(x509.SubjectAlternativeName([san]), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


ca_key, server_key = ec.generate_private_key(ec.SECP256R1()), ec.generate_private_key(ec.SECP256R1())
ca_cert = certificate(name("qrv test CA"), name("qrv test CA"), ca_key, ca_key, True)
try:
    san = x509.IPAddress(ipaddress.ip_address(host_name))
except ValueError:
    san = x509.DNSName(host_name)
server_cert = certificate(name(host_name), ca_cert.subject, server_key, ca_key, False, san)
pem = lambda c: c.public_bytes(serialization.Encoding.PEM)
with open(os.path.join(folder, "ca.pem"), "wb") as f:
    f.write(pem(ca_cert))
with open(os.path.join(folder, "server.pem"), "wb") as f:
    f.write(pem(server_cert))
    f.write(server_key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                     serialization.NoEncryption()))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/json"):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        path = self.path
        if path == "/api/identity/v1/ensure_jwt":
            if self.headers.get("X-Auth") == X_AUTH and self.headers.get("Accept") == "application/json":
                return self.reply(200, {"accessToken": ACCESS})
            if self.headers.get("X-Auth") == base64.urlsafe_b64encode(b"no-token").decode().rstrip("="):
                return self.reply(200, {"detail": "nothing here"})
            return self.reply(401, {"message": "unknown key " + str(self.headers.get("X-Auth"))})
        if self.headers.get("Authorization") != "Bearer " + ACCESS:
            # Echoes the token it got, as careless servers do.
            return self.reply(401, {"message": "token rejected: " + str(self.headers.get("Authorization"))})
        if path == "/api/identity/v1/me":
            return self.reply(200, {"id": "e0000000-0000-4000-8000-000000000001", "email": "owner@example.test"})
        if path == "/not-json":
            return self.reply(200, b"plain text", "text/plain")
        if path == "/empty":
            return self.reply(200, b"")
        if path == "/server-error":
            return self.reply(503, b"<html>down for maintenance</html>", "text/html")
        return self.reply(200, {"method": self.command, "path": path, "body": body.decode(),
                                "content_type": self.headers.get("Content-Type")})

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(folder, "server.pem"))
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
