"""Device login and service configuration below /identity/2.0/, and the token
registry every service checks "X-Access-Token" against.

State:
  clientSecret  the secret the login's signature is checked with
  expiresIn     the lifetime the next tokens are issued with
  tokens        access token -> {"kind": "device"|"user", "expires": epoch (0: never), "account"}
  refreshTokens device refresh tokens issued
  services      null: the default list at this fake's URLs; else a list whose
                "url"s may hold "{base}"
  counter       tokens issued so far
"""

import hashlib
import hmac
import json
import os
import time
from urllib.parse import parse_qsl

from cloudservice import Reply, Service

# The tests' client secret; the desktop host's test passes the build's own.
TEST_SECRET = os.environ.get("FAKE_CLOUD_CLIENT_SECRET", "fake-cloud-secret-20")

REQUIRED = ["clientId", "clientSignature", "clientSalt", "clientVersion", "persistentGuid",
            "deviceType", "os", "osVersion"]
OPTIONAL = ["distributionChannel", "locale", "utcOffset", "definition", "buildId"]

INSTANCE = None


def signature(secret, salt_hex, message):
    key = secret.encode("latin-1") + bytes.fromhex(salt_hex)
    for _ in range(32):
        key = hashlib.sha1(key).digest()
    return hmac.new(key, message.encode("utf-8"), hashlib.sha1).hexdigest().upper()


def form_of(request):
    return parse_qsl(request.body.decode("utf-8"), keep_blank_values=True)


def json_reply(status, value):
    return Reply(status, json.dumps(value), ["Content-Type: application/json"])


def form_in_order(names, values):
    """Required fields first, in order, then the optional ones in order; none empty."""
    if names[:len(REQUIRED)] != REQUIRED or any(v == "" for v in values):
        return False
    rest = names[len(REQUIRED):]
    return rest == [n for n in OPTIONAL if n in rest] and len(set(rest)) == len(rest)


def default_services(base):
    front = base + "/front/"
    return [
        {"name": "identityLevel2", "url": base + "/identityLevel2/",
         "parameters": {"authenticateFront": front + "authenticate", "upgradeFront": front + "upgrade",
                        "profileFront": front + "profile", "front": front, "videoAdsRatio": 30}},
        {"name": "collector", "url": base + "/collector/"},
    ]


class Identity(Service):
    name = "identity"
    prefix = "/identity/2.0/"

    def __init__(self):
        global INSTANCE
        super().__init__()
        INSTANCE = self

    def default_state(self):
        return {"clientSecret": TEST_SECRET, "expiresIn": 3600, "tokens": {}, "refreshTokens": [],
                "services": None, "counter": 0}

    def issue(self, kind, account=None):
        """A new access token of that kind, registered with the current lifetime."""
        self.state["counter"] += 1
        n = self.state["counter"]
        expires_in = self.state["expiresIn"]
        token = "%s-access-%d" % (kind, n)
        self.state["tokens"][token] = {"kind": kind, "expires": time.time() + expires_in if expires_in >= 1 else 0,
                                       "account": account}
        return token, n, expires_in

    def token(self, request, kind=None):
        """The registry entry of the request's X-Access-Token, or None when unknown or expired."""
        entry = self.state["tokens"].get(request.header("X-Access-Token", ""))
        if entry is None or (entry["expires"] and entry["expires"] <= time.time()):
            return None
        if kind is not None and entry["kind"] != kind:
            return None
        return entry

    def handle(self, request):
        if request.path == "/identity/2.0/access" and request.method == "POST":
            return self.access(request)
        if request.path == "/identity/2.0/config" and request.method == "GET":
            if self.token(request, "device") is None:
                return json_reply(401, {"error": "unauthorized"})
            services = self.state["services"]
            if services is None:
                services = default_services(request.base_url)
            else:
                services = json.loads(json.dumps(services).replace("{base}", request.base_url))
            return json_reply(200, {"services": services})
        return None

    def access(self, request):
        form = form_of(request)
        names = [n for n, _ in form]
        values = dict(form)
        if not form_in_order(names, [v for _, v in form]):
            return json_reply(400, {"error": "bad form", "fields": names})
        expected = signature(self.state["clientSecret"], values["clientSalt"], values["clientId"])
        if not hmac.compare_digest(expected, values["clientSignature"]):
            return json_reply(401, {"error": "bad signature"})
        token, n, expires_in = self.issue("device")
        refresh = "device-refresh-%d" % n
        self.state["refreshTokens"].append(refresh)
        return json_reply(200, {"accessToken": token, "refreshToken": refresh, "expiresIn": expires_in})


SERVICE = Identity
