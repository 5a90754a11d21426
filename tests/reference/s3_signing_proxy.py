"""Checks the signature version 4 of every request, then passes it on.

    s3_signing_proxy.py PORT UPSTREAM_PORT ACCESS_KEY SECRET_KEY

Listens on 127.0.0.1:PORT. Each request must be signed (Authorization header
or presigned query) with the given keys: botocore recomputes the signature
from what arrived, the payload hash must match the body, a presigned link
must not have expired, and every store must ask for the canned ACL
"bucket-owner-full-control". A request that fails a check is answered with
an S3 error document; the others go to the S3 server on UPSTREAM_PORT."""
import datetime
import hashlib
import http.client
import http.server
import re
import sys
import urllib.parse

from botocore.auth import S3SigV4Auth, S3SigV4QueryAuth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

PORT, UPSTREAM = int(sys.argv[1]), int(sys.argv[2])
CREDENTIALS = Credentials(sys.argv[3], sys.argv[4])
HOP = {"connection", "keep-alive", "transfer-encoding", "te", "trailer", "upgrade", "proxy-connection"}


class Refused(Exception):
    def __init__(self, status, code, message):
        super().__init__(message)
        self.status, self.code, self.message = status, code, message


def scope_of(credential):
    access_key, date, region, service, terminator = credential.split("/")
    if access_key != CREDENTIALS.access_key:
        raise Refused(403, "InvalidAccessKeyId", "The access key id is not known")
    return region


def check(method, raw_path, headers, body):
    split = urllib.parse.urlsplit(raw_path)
    query = urllib.parse.parse_qs(split.query, keep_blank_values=True)
    host = headers.get("host", "")
    if "X-Amz-Signature" in query:
        region = scope_of(query["X-Amz-Credential"][0])
        signed_at = datetime.datetime.strptime(query["X-Amz-Date"][0], "%Y%m%dT%H%M%SZ")
        if signed_at + datetime.timedelta(seconds=int(query["X-Amz-Expires"][0])) < datetime.datetime.utcnow():
            raise Refused(403, "AccessDenied", "Request has expired")
        rest = "&".join(p for p in split.query.split("&") if not p.startswith("X-Amz-Signature="))
        request = AWSRequest(method=method, url="http://" + host + split.path + "?" + rest, headers={"host": host})
        auth = S3SigV4QueryAuth(CREDENTIALS, "s3", region, expires=int(query["X-Amz-Expires"][0]))
        request.context["timestamp"] = query["X-Amz-Date"][0]
        provided = query["X-Amz-Signature"][0]
    else:
        authorization = headers.get("authorization")
        if not authorization:
            raise Refused(403, "AccessDenied", "Anonymous requests are refused")
        match = re.fullmatch(r"AWS4-HMAC-SHA256 Credential=(\S+), SignedHeaders=(\S+), Signature=([0-9a-f]{64})",
                             authorization)
        if not match:
            raise Refused(400, "AuthorizationHeaderMalformed", "Malformed authorization header")
        region = scope_of(match.group(1))
        signed = match.group(2).split(";")
        payload_hash = headers.get("x-amz-content-sha256", "")
        if payload_hash != "UNSIGNED-PAYLOAD" and payload_hash != hashlib.sha256(body).hexdigest():
            raise Refused(400, "XAmzContentSHA256Mismatch", "The payload hash does not match the body")
        request = AWSRequest(method=method, url="http://" + host + raw_path,
                             headers={name: headers.get(name, "") for name in signed}, data=body)
        auth = S3SigV4Auth(CREDENTIALS, "s3", region)
        request.context["timestamp"] = headers.get("x-amz-date", "")
        provided = match.group(3)
    expected = auth.signature(auth.string_to_sign(request, auth.canonical_request(request)), request)
    if expected != provided:
        raise Refused(403, "SignatureDoesNotMatch", "The request signature does not match")
    stores = (method == "PUT" and "partNumber" not in query) or (method == "POST" and "uploads" in query)
    if stores and headers.get("x-amz-acl") != "bucket-owner-full-control":
        raise Refused(400, "MissingAcl", "Stores must grant the bucket owner full control")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_one(self):
        body = self.rfile.read(int(self.headers.get("content-length") or 0))
        headers = {name.lower(): value for name, value in self.headers.items()}
        try:
            check(self.command, self.path, headers, body)
        except Refused as refused:
            return self.answer(refused.status, {"content-type": "application/xml"},
                               ("<?xml version=\"1.0\"?><Error><Code>%s</Code><Message>%s</Message></Error>"
                                % (refused.code, refused.message)).encode())
        upstream = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=120)
        forward = {name: value for name, value in headers.items() if name not in HOP}
        upstream.request(self.command, self.path, body=body if body or self.command in ("PUT", "POST") else None,
                         headers=forward)
        response = upstream.getresponse()
        data = response.read()
        self.answer(response.status, {k.lower(): v for k, v in response.getheaders() if k.lower() not in HOP}, data,
                    head=self.command == "HEAD")
        upstream.close()

    def answer(self, status, headers, data, head=False):
        self.send_response(status)
        for name, value in headers.items():
            if name != "content-length":
                self.send_header(name, value)
        self.send_header("content-length", headers.get("content-length", str(len(data))) if head else str(len(data)))
        self.end_headers()
        if not head:
            self.wfile.write(data)

    do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = handle_one


http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler).serve_forever()
