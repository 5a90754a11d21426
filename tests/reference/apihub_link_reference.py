"""Reference rewrite of an API hub link: argv[1] the link, argv[2] the new
network location. Prints the linked-definition object as one JSON line."""
import json
import sys
from urllib.parse import urlparse, urlunparse

parts = urlparse(sys.argv[1])
segments = parts.path.strip("/").split("/")
link_id = segments[-2] if len(segments) >= 2 and segments[-1] == "spec" else None
url = urlunparse(parts._replace(netloc=sys.argv[2]))
print(json.dumps({"url": url, "alias": "", "link_id": link_id, "spec_type": "OpenApi3", "import_type": "Linked"}))
