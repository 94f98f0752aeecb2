"""Push registration below /push/: "register" and "unregister".

State:
  requests  each accepted request in order: {"path", "account", "form": [[name,
            value]] as posted}; the account is the token's, "device" for device tokens
"""

import json
from urllib.parse import parse_qsl

from cloudservice import Reply, Service
from services import identity


def json_reply(status, value):
    return Reply(status, json.dumps(value), ["Content-Type: application/json"])


class Push(Service):
    name = "push"
    prefix = "/push/"

    def default_state(self):
        return {"requests": []}

    def handle(self, request):
        path = request.path[len(self.prefix):]
        if path not in ("register", "unregister") or request.method != "POST":
            return None
        entry = identity.INSTANCE.token(request)
        if entry is None:
            return json_reply(401, {"error": "unauthorized"})
        form = parse_qsl(request.body.decode("utf-8"), keep_blank_values=True)
        if path == "unregister" and form:
            return json_reply(400, {"error": "unregister takes no fields"})
        if path == "register" and (not form or form[0][0] != "messageToken"):
            return json_reply(400, {"error": "no messageToken"})
        self.state["requests"].append({"path": path, "account": entry["account"] or "device",
                                       "form": [list(p) for p in form]})
        return json_reply(200, {})


SERVICE = Push
