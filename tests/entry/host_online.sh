#!/bin/sh
# One online session of a game in the desktop host against the standalone fake cloud:
# the device logs in, the account logs in through the login page's events, the game
# saves to the cloud, analytics upload, an ad is shown, the channel opens and plays an
# episode through the page and video events. The fake's journal must show each; the
# host's output and its app data must hold none of the tokens the fake issued nor the
# client secret in the clear.
set -eu
host=$1
pack=$2
source_dir=$3
secret=$4
work=$5
rm -rf "$work"
b="$work/bundle/data"
mkdir -p "$b/scripts" "$b/scripts_common" "$b/shaders" "$b/certificates" "$work/plain" "$work/appdata"
cp -r "$source_dir/assets/shaders/gles2" "$b/shaders/"

. "$source_dir/tests/entry/fake_cloud.sh"
start_fake_cloud "$work" "$secret" 240
cp "$work/cloud/ca.pem" "$b/certificates/cacert.pem"
base="https://127.0.0.1:$https"

# The services the session needs, and the ad the game shows.
python3 - "$control" "$base" <<'END'
import json, sys, urllib.request
control, base = sys.argv[1], sys.argv[2]
def put(name, state):
    request = urllib.request.Request("http://127.0.0.1:%s/state/%s" % (control, name), method="PUT",
                                     data=json.dumps(state).encode())
    urllib.request.urlopen(request).read()
def get(name):
    return json.load(urllib.request.urlopen("http://127.0.0.1:%s/state/%s" % (control, name)))
identity = get("identity")
identity["services"] = [
    {"name": "identityLevel2", "url": "{base}/identityLevel2/",
     "parameters": {"authenticateFront": "{base}/front/authenticate", "profileFront": "{base}/front/profile"}},
    {"name": "storage", "url": "{base}/storage/"},
    {"name": "collector", "url": "{base}/collector/"},
    {"name": "ads", "url": "{base}/ads/"},
    {"name": "channel", "url": "{base}/channel/1.0/", "parameters": {"front": "{base}/front/channel"}},
]
put("identity", identity)
ads = get("ads")
ads["ad"]["banner"] = [{"body": json.dumps({"type": "ad", "adType": "banner", "contentType": "image",
                                            "content": base + "/ads/images/red.png"})}]
put("ads", ads)
END

# The game: each step starts when the one before it has reported back.
cat > "$work/plain/gamelogic.lua" <<'END'
progress = {score = 1234, name = 'session'}
local step = 'start'
local adReady = false
local function say(text) printWarning('session: ' .. text) end
function updateValues() end
function createStartUpAssets() setBGColor(0, 0, 80) end
function notifyEventManager(id, t)
  if id == 'EID_SERVICE_AVAILABILITY_CHANGED' and t.serviceName == 'identityLevel2' then
    say('account available')
    loginZelvorId(true, 'login')
  elseif id == 'EID_ZELVOR_ID_LOGIN_ACCEPTED' then
    say('logged in as ' .. _G.tostring(ZelvorAccount.profile.id))
    saveCloudSettings('progress')
  elseif id == 'EID_SYNC_SUCCESS' and step == 'start' then
    say('saved')
    _G.ZelvorAnalytics.logEvent('session_saved', 'score', '1234')
    step = 'ad'
  end
end
ZelvorAccount = {profile = {}, stats = {}}
CloudSync = {}
_G.ZelvorAds.serviceAvailable = function() _G.ZelvorAds.addPlacementNative('banner') end
_G.ZelvorAds.onRenderableAdReady = function(p) adReady = adReady or p == 'banner' end
_G.ZelvorChannel.onChannelShown = function() say('channel shown') end
_G.ZelvorChannel.onChannelLoadingFailed = function() say('channel failed') step = 'done' end
_G.ZelvorChannel.onNewChannelContentUpdated = function(n) say('new episodes ' .. n) end
_G.ZelvorChannel.onChannelClosed = function() say('channel closed') step = 'done' end
function update(dt)
  if step == 'ad' and adReady then
    if _G.ZelvorAds.show('banner') then say('ad shown') end
    _G.ZelvorChannel.openChannelView('P', 'A', 'en_US', 320, 240, '', 'menu')
    step = 'channel'
  elseif step == 'done' then
    step = 'exit'
    requestExit()
  end
end
function gamePaused() end
function gameResumed() end
function calculatePlaytime() end
END
printf 'perShot = 1\n' > "$work/plain/starLimits.lua"
printf 'tower = {}\n' > "$work/plain/blocks.lua"
"$pack" "$work/plain/gamelogic.lua" "$b/scripts_common/gamelogic.lua"
"$pack" "$work/plain/starLimits.lua" "$b/scripts/starLimits.lua"
"$pack" "$work/plain/blocks.lua" "$b/scripts/blocks.lua"

# The pages' side: the login page hands over the test user, the channel's page plays an
# episode, then a video linked from another host, and closes.
login_close='{"command":"close","data":{"token":{"refreshToken":"test-user-refresh","accessToken":"page-access","expiresIn":"3600"},"profile":{"accountId":"test-user","cxid":{"email":"test.user@example.com","isConfirmed":true}}}}'
cat > "$work/events.txt" <<END
0 await-page 1
0 page-loaded 1
0 page-call {"command":"ready"}
0 page-call $login_close
0 await-page 2
0 page-loaded 1
0 page-call Zelvor.Platform.Channel.ready()
0 page-call Zelvor.Platform.Channel.openVideo("$base/videos/ep1.mp4?id=e1&name=Ep1")
0 await-video 1
0 video-started
0 video-ended 0 12.5 20
0 page-link https://videos.elsewhere.test/ep2.mp4?id=e2&name=Ep2
0 await-video 2
0 video-ended 0 3 20
0 page-call Zelvor.Platform.Channel.close()
END

status=0
"$host" --bundle "$work/bundle" --appdata "$work/appdata" --frames 2000 --size 320x240 \
  --events "$work/events.txt" --cloud "$base" > "$work/out.txt" 2> "$work/err.txt" || status=$?
cat "$work/out.txt" "$work/err.txt"
[ $status = 0 ] || { echo "the host failed ($status)"; exit 1; }
grep -q 'engine asked to stop' "$work/out.txt" || { echo "the session did not end"; exit 1; }
# Analytics go up in cycles of a minute: the next launch's first cycle uploads what the
# session stored when it ended.
"$host" --bundle "$work/bundle" --appdata "$work/appdata" --frames 100 --size 320x240 --cloud "$base" \
  >> "$work/out.txt" 2>> "$work/err.txt" || { cat "$work/out.txt" "$work/err.txt"; echo "the next launch failed"; exit 1; }

python3 - "$control" "$secret" "$work" <<'END'
import base64, json, os, sys, urllib.request
control, secret, work = sys.argv[1], sys.argv[2], sys.argv[3]
def get(path):
    return json.load(urllib.request.urlopen("http://127.0.0.1:%s/%s" % (control, path)))
journal = [(e["method"], e["path"], e["status"]) for e in get("journal")]
problems = []
def seen(method, path, why):
    if (method, path, 200) not in journal:
        problems.append("%s: no %s %s answered 200" % (why, method, path))
seen("POST", "/identity/2.0/access", "device login")
seen("POST", "/identityLevel2/refresh", "account login")
if not any(m == "POST" and p.startswith("/collector/") and s == 200 for m, p, s in journal):
    problems.append("analytics upload: no POST below /collector/")
if not any(m in ("POST", "PUT") and p.startswith("/storage/") and s == 200 for m, p, s in journal):
    problems.append("cloud save: no write to /storage/")
seen("POST", "/ads/ad", "ad")
seen("GET", "/ads/images/red.png", "ad image")
seen("GET", "/channel/1.0/analytics/videoPlaybackStarted", "episode")
uploaded = [base64.b64decode(u) for u in get("state/collector").get("uploads", [])]
if not any(b"session_saved" in u for u in uploaded):
    problems.append("analytics upload: the game's event is not in the %d uploads" % len(uploaded))
# Everything the fake handed out, and the secret, must not stand in the clear.
identity, users = get("state/identity"), get("state/identityLevel2")
secrets = set(identity["tokens"]) | set(identity["refreshTokens"]) | set(users["refreshTokens"]) | {secret}
secrets.discard("")
places = [os.path.join(work, "out.txt"), os.path.join(work, "err.txt")]
for root, _, files in os.walk(os.path.join(work, "appdata")):
    places += [os.path.join(root, f) for f in files]
for place in places:
    data = open(place, "rb").read()
    for s in secrets:
        if s.encode() in data or base64.b64encode(s.encode()) in data:
            problems.append("%s holds %s" % (place, s))
if problems:
    print("journal:", journal)
    sys.exit("\n".join(problems))
print("the session's requests: %d, %d secrets absent from %d files" % (len(journal), len(secrets), len(places)))
END
# A link on the channel page to a video on another host plays in the game; the page stays.
grep -q '^page-link https://videos.elsewhere.test/ep2.mp4?id=e2&name=Ep2: 0$' "$work/out.txt" ||
  { echo "no verdict for the video link"; exit 1; }
for step in 'account available' 'logged in as test-user' 'saved' 'ad shown' 'channel shown' 'channel closed'; do
  grep -q "session: $step" "$work/out.txt" "$work/err.txt" || { echo "the game did not report: $step"; exit 1; }
done
echo "online session checked"
