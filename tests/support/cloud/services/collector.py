"""The analytics collector below /collector/: "events" takes one gzip-compressed
batch (a serialised cirrel.analytics.EventLog) per POST.

State:
  statuses  statuses to answer the next uploads with, in order; then
  status    the status of every later upload
  uploads   the inflated protobuf bytes of every upload that got 200, base64
  refused   the same for the uploads answered otherwise
"""

import base64
import zlib

from cloudservice import Reply, Service
from services import identity


class Collector(Service):
    name = "collector"
    prefix = "/collector/"

    def default_state(self):
        return {"statuses": [], "status": 200, "uploads": [], "refused": []}

    def handle(self, request):
        if request.path != "/collector/events" or request.method != "POST":
            return None
        if identity.INSTANCE.token(request) is None:
            return Reply(401, b"unauthorized")
        if request.header("Content-Encoding") != "gzip" or request.header("Content-Type") != "application/protobuf":
            return Reply(415, b"gzip-compressed protobuf expected")
        try:
            batch = zlib.decompress(request.body, 16 + zlib.MAX_WBITS)
        except zlib.error:
            return Reply(400, b"not gzip")
        statuses = self.state["statuses"]
        status = statuses.pop(0) if statuses else self.state["status"]
        kept = base64.urlsafe_b64encode(batch).decode("ascii")
        self.state["uploads" if status == 200 else "refused"].append(kept)
        return Reply(status, b"")


SERVICE = Collector
