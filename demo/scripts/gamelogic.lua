-- The demo game: pull the character back from the sling with the touch, let go, and
-- the score goes up. Compiled into the host's table: top-level names are fields of
-- that table, and the libraries and res are reached through _G.
local G = _G
local res = G.res
local floor, min, max, sqrt = G.math.floor, G.math.min, G.math.max, G.math.sqrt

score = 0
paused = false
g_safeToQuit = true

local GROUND_HEIGHT = 32
local PULL = 40 -- how far the character can be pulled from the sling
local home = { x = 0, y = 0 }
local at = { x = 0, y = 0 }
local dragging = false
local starsPerShot = 1

function updateValues()
  starsPerShot = starTable.perShot or 1
end

-- Asset groups: the level's sheets come through the load list of their asset profile.
function selectAssetProfile(group) return "normal" end

function loadLoadList(profile)
  loadlist = { [profile] = { level = { { "demo.dat", 0 }, { "menu.dat", 0 } } } }
end

local function loadLevelSheets()
  createDynamicHandler("assets")
  assets.addreq({ LEVEL = { "level" } })
  assets.load("LEVEL")
end

-- The start menu: the level's goal in a framed box, broken into lines once.
local MENU_BOX = {
  topLeft = "MENU_TL", topMiddle = "MENU_T", topRight = "MENU_TR",
  left = "MENU_L", center = "MENU_C", right = "MENU_R",
  bottomLeft = "MENU_BL", bottomMiddle = "MENU_B", bottomRight = "MENU_BR",
}
local menuLines, menuWidth = {}, 0

local function fitMenuText()
  clipText("texts", "GOAL", min(floor(screenWidth * 0.6), 200))
  menuLines, menuWidth = clippedText.lines, clippedText.widestLine
end

local MENU_PADDING = 6

local function drawMenuBox(x, y)
  local lineHeight = res.getFontHeight() + res.getFontLeading()
  local height = #menuLines * lineHeight - res.getFontLeading()
  drawBoxNative(MENU_BOX, x, y, menuWidth + 2 * MENU_PADDING, height + 2 * MENU_PADDING, "HCENTER", "TOP")
  for i, line in G.ipairs(menuLines) do
    res.drawString("", line, x, y + MENU_PADDING + (i - 1) * lineHeight, "TOP", "HCENTER")
  end
end

function createStartUpAssets()
  loadLevelSheets()
  res.createBitmapFont(fontPath .. "/pixel.dat")
  res.createTextGroupSet(localizationPath .. "/texts.dat")
  res.loadLocale("texts", "en")
  res.useLocale("en")
  res.useFont("pixel")
  fitMenuText()
  res.createAudioOutput(2, 16, 44100)
  res.createAudio(audioPath .. "/tone.wav", "TONE", false)
  home.x = floor(screenWidth * 0.2)
  -- The character rests in the sling's fork.
  home.y = screenHeight - GROUND_HEIGHT - 52
  at.x, at.y = home.x, home.y
end

local function pull()
  local dx, dy = cursor.x - home.x, cursor.y - home.y
  local d = sqrt(dx * dx + dy * dy)
  if d > PULL then
    dx, dy = dx * PULL / d, dy * PULL / d
  end
  at.x, at.y = home.x + dx, home.y + dy
end

local function release()
  lastTone = res.playAudio("TONE", 1.0, false, 1)
  score = score + 100
  at.x, at.y = home.x, home.y
end

local function drawTower(groundY)
  local baseX = floor(screenWidth * 0.72)
  for _, block in G.ipairs(blockTable.tower) do
    res.drawSprite(block.sprite, baseX + block.x, groundY - block.y)
  end
end

function update(dt)
  local w, h = screenWidth, screenHeight
  local groundY = h - GROUND_HEIGHT
  res.drawSprite("SKY", 0, 0, "TOP", "LEFT", w, groundY)
  res.drawSprite("CLOUD", floor(w * 0.55), floor(h * 0.22))
  res.drawSprite("GROUND", 0, groundY, "TOP", "LEFT", w, GROUND_HEIGHT)
  drawTower(groundY)

  if not paused then
    if keyHold.LBUTTON and cursor.x then
      dragging = true
      pull()
    elseif dragging then
      dragging = false
      release()
    end
  end
  res.drawSprite("CHARACTER", at.x, at.y)
  -- The sling's arms in front of a character that sits in them.
  res.drawSprite("SLING", home.x, groundY)

  res.drawString("texts", "TITLE", 8, 8)
  res.drawString("texts", "SCORE", w - 8, 8, "TOP", "RIGHT")
  local stars = min(floor(score / 100) * starsPerShot, 10)
  for i = 1, stars do
    res.drawSprite("STAR", w - 8 - (i - 1) * 18, 34, "TOP", "RIGHT")
  end
  if score == 0 then
    drawMenuBox(floor(w / 2), floor(h * 0.125))
    res.drawString("texts", "HINT", floor(w / 2), floor(h * 0.4), "VCENTER", "HCENTER")
  end
  if paused then
    res.drawString("texts", "PAUSED", floor(w / 2), floor(h / 2), "VCENTER", "HCENTER")
  end
end

function gamePaused() paused = true end
function gameResumed() paused = false end
function notifyEventManager(id, data) end
function calculatePlaytime() end
function applyForcesAtPhysicsStep() end
function updatePhysicsStep(step) end
function removeBlocks() end
function clearLuaForceFunctions() end
function updateObjectProperties(name, x, y, vx, vy, angle, sleeping, outOfLevel) end
function loadParticles(flag) end
function zazuCollision(a, b, impact, damage) end
function blockCollision(a, b, impact, damage) end
function playWaterSplash(isCharacter) end
function zazuTravellingThroughPortal(name) end
function objectTeleportationAborted(name) end
function objectExitingThroughPortal(name) end
function onObjectRemoved(name) end
function nativecallback_urlResponse(address, response) end
