"""Signs one request, or presigns one GET link, with botocore at a fixed time.

Reads a JSON object on standard input: mode ("sign" or "presign"), method,
url, headers, body, access_key, secret_key, token, region, time
("YYYYMMDDTHHMMSSZ") and, for presign, expires. Prints the Authorization
header (sign) or the X-Amz-Signature of the link (presign)."""
import datetime
import json
import sys
import urllib.parse
from unittest import mock

import botocore.auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

spec = json.load(sys.stdin)
moment = datetime.datetime.strptime(spec["time"], "%Y%m%dT%H%M%SZ")
credentials = Credentials(spec["access_key"], spec["secret_key"], spec.get("token"))
request = AWSRequest(method=spec["method"], url=spec["url"], headers=spec.get("headers", {}),
                     data=spec.get("body", "").encode())


class FixedDatetime(datetime.datetime):
    @classmethod
    def utcnow(cls):
        return moment


# Older botocore reads the clock through datetime.datetime.utcnow, newer
# through get_current_datetime; both are fixed here.
if hasattr(botocore.auth, "get_current_datetime"):
    clock = mock.patch.object(botocore.auth, "get_current_datetime", return_value=moment)
else:
    clock = mock.patch.object(botocore.auth.datetime, "datetime", FixedDatetime)
with clock:
    if spec["mode"] == "sign":
        botocore.auth.S3SigV4Auth(credentials, "s3", spec["region"]).add_auth(request)
        print(request.headers["Authorization"])
    else:
        botocore.auth.S3SigV4QueryAuth(credentials, "s3", spec["region"], expires=spec["expires"]).add_auth(request)
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(request.url).query)
        print(query["X-Amz-Signature"][0])
