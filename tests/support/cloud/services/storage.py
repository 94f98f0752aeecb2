"""Cloud storage below /storage/: "state".

GET state?[targetAccountId=A&]key=K...  the stored entries of the asked keys,
    [{"hash", "key", "value" as stored}]; 404 when one was never stored.
POST state, form key, value, hash, force per entry: stores them all or none;
    409 for a stale hash without force; answers [{"hash", "key"}].
A value must be URL-safe Base64 of an LZMA file with the 13-byte header unless
"compressed" is false; such a value that does not decode is refused with 400.

State:
  compressed  whether posted values travel compressed (default true)
  accounts    owner -> key -> {"hash", "value" (as posted), "decoded" (the
              uncompressed bytes, URL-safe Base64)}; the owner is the token's
              account, "device" for device tokens
  counter     hashes issued so far
"""

import base64
import binascii
import json
import lzma
from urllib.parse import parse_qsl

from cloudservice import Reply, Service
from services import identity


def json_reply(status, value):
    return Reply(status, json.dumps(value), ["Content-Type: application/json"])


def decode(value):
    """The uncompressed bytes of a value, or None when it is no compressed value."""
    try:
        data = base64.urlsafe_b64decode(value.encode("ascii"))
        return lzma.decompress(data, format=lzma.FORMAT_ALONE)
    except (ValueError, binascii.Error, lzma.LZMAError, UnicodeEncodeError):
        return None


class Storage(Service):
    name = "storage"
    prefix = "/storage/"

    def default_state(self):
        return {"compressed": True, "accounts": {}, "counter": 0}

    def handle(self, request):
        if request.path != self.prefix + "state":
            return None
        entry = identity.INSTANCE.token(request)
        if entry is None:
            return json_reply(401, {"error": "unauthorized"})
        owner = entry["account"] or "device"
        if request.method == "GET":
            return self.load(request, owner)
        if request.method == "POST":
            return self.store(request, owner)
        return json_reply(405, {"error": "method not allowed"})

    def load(self, request, owner):
        query = request.query
        target = [v for k, v in query if k == "targetAccountId"]
        stored = self.state["accounts"].get(target[0] if target else owner, {})
        answer = []
        for key in [v for k, v in query if k == "key"]:
            if key not in stored:
                return json_reply(404, {"error": "not stored", "key": key})
            answer.append({"hash": stored[key]["hash"], "key": key, "value": stored[key]["value"]})
        return json_reply(200, answer)

    def store(self, request, owner):
        form = parse_qsl(request.body.decode("utf-8"), keep_blank_values=True)
        if len(form) % 4:
            return json_reply(400, {"error": "four fields per entry"})
        stored = self.state["accounts"].get(owner, {})
        entries = []
        for i in range(0, len(form), 4):
            names = [n for n, _ in form[i:i + 4]]
            if names != ["key", "value", "hash", "force"]:
                return json_reply(400, {"error": "bad fields", "fields": names})
            key, value, hash_, force = [v for _, v in form[i:i + 4]]
            decoded = None
            if self.state["compressed"]:
                decoded = decode(value)
                if decoded is None:
                    return json_reply(400, {"error": "value does not decompress", "key": key})
            current = stored.get(key, {}).get("hash", "")
            if force != "true" and hash_ != current:
                return json_reply(409, {"error": "stale hash", "key": key})
            entries.append((key, value, decoded))
        answer = []
        for key, value, decoded in entries:
            self.state["counter"] += 1
            hash_ = "hash-%d" % self.state["counter"]
            stored[key] = {"hash": hash_, "value": value,
                           "decoded": base64.urlsafe_b64encode(decoded).decode("ascii") if decoded is not None else None}
            answer.append({"hash": hash_, "key": key})
        self.state["accounts"][owner] = stored
        return json_reply(200, answer)


SERVICE = Storage
