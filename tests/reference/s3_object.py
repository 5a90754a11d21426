"""Reads back what the code under test stored, with an independent client.

    s3_object.py ENDPOINT ACCESS_KEY SECRET_KEY get BUCKET KEY   prints size and SHA-256
    s3_object.py ENDPOINT ACCESS_KEY SECRET_KEY list BUCKET PREFIX   prints the keys
    s3_object.py ENDPOINT ACCESS_KEY SECRET_KEY put BUCKET KEY   stores standard input"""
import hashlib
import sys

import boto3

endpoint, access_key, secret_key, action, bucket, key = sys.argv[1:7]
client = boto3.client("s3", endpoint_url=endpoint, aws_access_key_id=access_key,
                      aws_secret_access_key=secret_key, region_name="us-west-2")
if action == "get":
    body = client.get_object(Bucket=bucket, Key=key)["Body"]
    digest, size = hashlib.sha256(), 0
    for chunk in iter(lambda: body.read(1 << 20), b""):
        digest.update(chunk)
        size += len(chunk)
    print(size, digest.hexdigest())
elif action == "list":
    for page in client.get_paginator("list_objects_v2").paginate(Bucket=bucket, Prefix=key):
        for item in page.get("Contents", []):
            print(item["Key"])
elif action == "put":
    client.put_object(Bucket=bucket, Key=key, Body=sys.stdin.buffer.read(), ACL="bucket-owner-full-control")
