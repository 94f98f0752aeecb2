"""The video channel's service below /channel/1.0/.

GET "content/videos/new" answers {"newItems": newItems}, or the next status of
"statuses" (with an empty body) while any is left; GET
"analytics/videoPlaybackStarted" answers 200 and keeps its query.

State:
  newItems          the count of new videos to report
  statuses          statuses to answer the next new-content requests with, in order
  newContent        the query pairs of every new-content request
  playbackStarted   the query pairs of every playback-started report
"""

import json

from cloudservice import Reply, Service


class Channel(Service):
    name = "channel"
    prefix = "/channel/1.0/"

    def default_state(self):
        return {"newItems": 0, "statuses": [], "newContent": [], "playbackStarted": []}

    def handle(self, request):
        if request.method != "GET":
            return None
        pairs = [[k, v] for k, v in request.query]
        if request.path == "/channel/1.0/content/videos/new":
            self.state["newContent"].append(pairs)
            statuses = self.state["statuses"]
            if statuses:
                return Reply(statuses.pop(0), b"")
            return Reply(200, json.dumps({"newItems": self.state["newItems"]}), ["Content-Type: application/json"])
        if request.path == "/channel/1.0/analytics/videoPlaybackStarted":
            self.state["playbackStarted"].append(pairs)
            return Reply(200, b"")
        return None


SERVICE = Channel
