"""The user identity service below /identityLevel2/: "refresh", "profile/own" and
"time".

State:
  refreshTokens  user refresh token -> account id
  rotate         true: every refresh answers with a new refresh token
  profiles       account id -> profile JSON
  time           the server clock in seconds; null: the real clock
"""

import json
import time

from cloudservice import Reply, Service
from services import identity


def json_reply(status, value):
    return Reply(status, json.dumps(value), ["Content-Type: application/json"])


class IdentityLevel2(Service):
    name = "identityLevel2"
    prefix = "/identityLevel2/"

    def default_state(self):
        return {"refreshTokens": {}, "rotate": False, "profiles": {}, "counter": 0, "time": None}

    def handle(self, request):
        path = request.path[len(self.prefix):]
        if path == "refresh" and request.method == "POST":
            return self.refresh(request)
        if path == "time" and request.method == "GET":
            if identity.INSTANCE.token(request) is None:
                return json_reply(401, {"error": "unauthorized"})
            now = self.state["time"]
            return json_reply(200, {"time": int(time.time()) if now is None else now})
        if path == "profile/own" and request.method in ("GET", "POST"):
            entry = identity.INSTANCE.token(request, "user")
            if entry is None:
                return json_reply(401, {"error": "unauthorized"})
            profile = self.state["profiles"].setdefault(entry["account"], {"accountId": entry["account"]})
            if request.method == "POST":
                model = json.loads(dict(identity.form_of(request)).get("model", "{}"))
                for key in ("personal", "phoneNumber"):
                    if key in model:
                        profile[key] = model[key]
            return json_reply(200, profile)
        return None

    def refresh(self, request):
        if identity.INSTANCE.token(request, "device") is None:
            return json_reply(401, {"error": "unauthorized"})
        form = dict(identity.form_of(request))
        account = self.state["refreshTokens"].get(form.get("refreshToken", ""))
        if account is None or form.get("level1RefreshToken") not in identity.INSTANCE.state["refreshTokens"]:
            return json_reply(403, {"error": "refresh token refused"})
        token, n, expires_in = identity.INSTANCE.issue("user", account)
        refresh = form["refreshToken"]
        if self.state["rotate"]:
            del self.state["refreshTokens"][refresh]
            refresh = "user-refresh-%d" % n
            self.state["refreshTokens"][refresh] = account
        return json_reply(200, {"accessToken": token, "refreshToken": refresh, "expiresIn": expires_in})


SERVICE = IdentityLevel2
