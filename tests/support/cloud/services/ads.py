"""The ad service below /ads/.

  ad              POST: the next scripted reply for the form's "ctx"
  track/image, track/link, track/download, gameList   POST
  images/NAME     GET: the ad images ("NAME" of IMAGES), with no token needed

Every POST needs a known X-Access-Token and keeps its form in "requests".

State:
  ad          placement -> list of replies {"status", "body" (text), "headers"};
              each "ad" request takes the first, the last one stays; "*" serves
              placements without a list of their own; none at all answers 404
  statuses    path -> list of statuses the next requests of that path get (then 200)
  games       [{"name", "package"}] of "gameList"
  ttl         the "ttl" of "gameList"; null leaves it out
  requests    [{"path", "form": [[k, v]], "cookie": header or null}] in order
"""

import json
import struct
import zlib
from urllib.parse import parse_qsl

from cloudservice import Reply, Service
from services import identity


def png(width, height, rgba):
    """A PNG of one colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
    row = b"\x00" + bytes(rgba) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


# A baseline JPEG is not worth writing by hand: its bytes only need a JPEG's
# start and end markers for the views, which hand them on undecoded.
JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9"

# name -> (header lines, body)
IMAGES = {
    "red.png": (["Content-Type: image/png"], png(4, 2, (255, 0, 0, 255))),
    "blue.png": (["Content-Type: image/png"], png(2, 4, (0, 0, 255, 255))),
    "photo.jpg": (["Content-Type: image/jpeg"], JPEG),
    "lower.png": (["content-type: image/png"], png(4, 2, (0, 255, 0, 255))),
    "untyped.png": ([], png(4, 2, (0, 255, 0, 255))),
    "huge.png": (["Content-Type: image/png"], b"\x89PNG" + b"\x00" * (4 * 1024 * 1024 + 16)),
    "corrupt.png": (["Content-Type: image/png"], b"\x89PNG\r\n\x1a\nnot an image at all"),
}


class Ads(Service):
    name = "ads"
    prefix = "/ads/"

    def default_state(self):
        return {"ad": {}, "statuses": {}, "games": [], "ttl": 24, "requests": []}

    def handle(self, request):
        path = request.path[len(self.prefix):]
        if request.method == "GET" and path.startswith("images/"):
            image = IMAGES.get(path[len("images/"):])
            if image is None:
                return Reply(404, b"no such image")
            return Reply(200, image[1], image[0])
        if request.method != "POST" or path not in ("ad", "track/image", "track/link", "track/download", "gameList"):
            return None
        if identity.INSTANCE.token(request) is None:
            return Reply(401, b"unauthorized")
        form = parse_qsl(request.body.decode("utf-8"), keep_blank_values=True)
        self.state["requests"].append({"path": path, "form": [list(p) for p in form],
                                       "cookie": request.header("Cookie")})
        statuses = self.state["statuses"].get(path)
        if statuses:
            status = statuses.pop(0)
            if status != 200:
                return Reply(status, b"refused")
        if path == "ad":
            return self.ad(dict(form).get("ctx", ""))
        if path == "gameList":
            games = self.state["games"]
            reply = {"gameCount": len(games)}
            for i, game in enumerate(games):
                reply["game_%d" % i] = game
            if self.state["ttl"] is not None:
                reply["ttl"] = self.state["ttl"]
            return Reply(200, json.dumps(reply), ["Content-Type: application/json"])
        return Reply(200, b"{}", ["Content-Type: application/json"])

    def ad(self, placement):
        scripted = self.state["ad"]
        replies = scripted.get(placement, scripted.get("*"))
        if not replies:
            return Reply(404, b"no ad")
        reply = replies.pop(0) if len(replies) > 1 else replies[0]
        return Reply(reply.get("status", 200), reply.get("body", ""), reply.get("headers", []))


SERVICE = Ads
