"""The user identity service below /identityLevel2/: "refresh", "profile/own",
"guest/login", "guest/register" and "time".

State:
  refreshTokens  user refresh token -> account id
  rotate         true: every refresh answers with a new refresh token
  profiles       account id -> profile JSON
  time           the server clock in seconds; null: the real clock
  guests         persistentGuid -> guest account id ("guest/login" answers 401
                 for one it does not know; "guest/register" makes one)

The test user ("test-user", refresh token TEST_USER_REFRESH) is known from the
start, so a test can put its tokens and profile into a login page's "close".
"""

import json
import time

from cloudservice import Reply, Service
from services import identity


def json_reply(status, value):
    return Reply(status, json.dumps(value), ["Content-Type: application/json"])


TEST_USER = "test-user"
TEST_USER_REFRESH = "test-user-refresh"
TEST_USER_PROFILE = {"accountId": TEST_USER,
                     "cxid": {"email": "test.user@example.com", "isConfirmed": True}}


class IdentityLevel2(Service):
    name = "identityLevel2"
    prefix = "/identityLevel2/"

    def default_state(self):
        return {"refreshTokens": {TEST_USER_REFRESH: TEST_USER}, "rotate": False,
                "profiles": {TEST_USER: dict(TEST_USER_PROFILE)}, "counter": 0, "time": None, "guests": {}}

    def handle(self, request):
        path = request.path[len(self.prefix):]
        if path == "refresh" and request.method == "POST":
            return self.refresh(request)
        if path in ("guest/login", "guest/register") and request.method == "POST":
            return self.guest(request, path == "guest/register")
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


    def guest(self, request, register):
        if identity.INSTANCE.token(request, "device") is None:
            return json_reply(401, {"error": "unauthorized"})
        guid = dict(identity.form_of(request)).get("persistentGuid", "")
        if guid == "":
            return json_reply(400, {"error": "persistentGuid missing"})
        account = self.state["guests"].get(guid)
        if account is None:
            if not register:
                return json_reply(401, {"error": "unknown guest"})
            self.state["counter"] += 1
            account = "guest-%d" % self.state["counter"]
            self.state["guests"][guid] = account
            self.state["profiles"][account] = {"accountId": account}
        token, n, expires_in = identity.INSTANCE.issue("user", account)
        refresh = "guest-refresh-%d" % n
        self.state["refreshTokens"][refresh] = account
        return json_reply(200, {"accessToken": token, "refreshToken": refresh, "expiresIn": expires_in})


SERVICE = IdentityLevel2
