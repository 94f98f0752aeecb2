-- The demo game: pull the character back from the sling with the touch and let go; it
-- flies through the physics world into the tower, and every block it knocks over
-- scores. Compiled into the host's table: top-level names are fields of that table,
-- and the libraries and res are reached through _G.
local G = _G
local res = G.res
local floor, min, sqrt, abs = G.math.floor, G.math.min, G.math.sqrt, G.math.abs
local ipairs = G.ipairs

score = 0
paused = false
g_safeToQuit = true

local PX = 20 -- world pixels per physics metre
local GROUND_HEIGHT = 32
local GROUND_SPRITE_WIDTH = 126
local PULL = 40 -- how far the character can be pulled from the sling
local LAUNCH = 0.46 -- launch speed in metres per second for each pixel pulled
local SHOT_TIME = 4 -- world seconds a shot lasts at most before the character is back in the sling
local REST_TIME = 0.4 -- the shot ends sooner, once the world has been at rest this long
local REST_SPEED = 0.5 -- the character rolling slower than this counts as at rest
local FRAME_TIME = 1 / 60 -- the world moves this far each frame, however fast frames come
local CHARACTER = "character"
-- Size in world pixels, density, friction, material and strength of each kind of block.
local BLOCKS = {
  BLOCK_STONE = { w = 16, h = 64, density = 2, friction = 0.8, material = "stone", strength = 60 },
  BLOCK_WOOD = { w = 64, h = 16, density = 1, friction = 0.7, material = "wood", strength = 14 },
  BLOCK_GLASS = { w = 32, h = 32, density = 0.6, friction = 0.4, material = "glass", strength = 5 },
}
local BREAK_SCORE = 1000
local TOPPLE_SCORE = 500
local TOPPLED = 0.5 -- radians a block turns before it counts as knocked over

local home = { x = 0, y = 0 }
local at = { x = 0, y = 0 }
local dragging = false
local flying = false
local shotTime = 0
local restTime = 0
local hit = false -- the character has hit something on this shot
-- Once it has hit something the character loses its way in the rubble instead of rolling
-- on across the field: damping for its run and its spin, from then to the shot's end.
local HIT_DAMPING, HIT_SPIN_DAMPING = 0.8, 2
local blocks = {} -- name -> { toppled = bool }
local clock = 0

function updateValues() end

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
local MENU_PADDING = 6
local menuLines, menuWidth = {}, 0

local function fitMenuText()
  clipText("texts", "GOAL", min(floor(screenWidth * 0.6), 200))
  menuLines, menuWidth = clippedText.lines, clippedText.widestLine
end

local function drawMenuBox(x, y)
  local lineHeight = res.getFontHeight() + res.getFontLeading()
  local height = #menuLines * lineHeight - res.getFontLeading()
  drawBoxNative(MENU_BOX, x, y, menuWidth + 2 * MENU_PADDING, height + 2 * MENU_PADDING, "HCENTER", "TOP")
  for i, line in ipairs(menuLines) do
    res.drawString("", line, x, y + MENU_PADDING + (i - 1) * lineHeight, "TOP", "HCENTER")
  end
end

local function groundY()
  return screenHeight - GROUND_HEIGHT
end

-- The level's theme (blocks.lua): hills behind the scene at their parallax, grass in
-- front of it. Its layers stand on the ground line, world y 0 of the theme's camera.
local function setDemoTheme()
  res.createSpriteSheet(imagePath .. "/theme.dat")
  setTheme("meadow")
end

local function themeCamera()
  setTopLeft(0, -groundY())
end

-- The scene is drawn in screen pixels from the top left corner.
local function sceneCamera()
  setTopLeft(0, 0)
  setRenderState(0, 0, 1, 1, 0, 0, 0, 1)
end

local function loadAssets()
  loadLevelSheets()
  setDemoTheme()
  res.createBitmapFont(fontPath .. "/pixel.dat")
  res.createTextGroupSet(localizationPath .. "/texts.dat")
  res.loadLocale("texts", "en")
  res.useLocale("en")
  res.useFont("pixel")
  fitMenuText()
  res.createAudioOutput(2, 16, 44100)
  res.createAudio(audioPath .. "/tone.wav", "TONE", false)
end

local function createGround()
  local w = screenWidth
  createBox("ground", "GROUND", w / 2 / PX, (groundY() + GROUND_HEIGHT / 2) / PX, w / PX, GROUND_HEIGHT / PX,
    0, 0.9, 0.1, true, false, 0)
  setScale("ground", w / GROUND_SPRITE_WIDTH, 1)
end

local function createTower()
  local baseX = floor(screenWidth * 0.72)
  for i, block in ipairs(blockTable.tower) do
    local kind = BLOCKS[block.sprite]
    local name = "block" .. i
    createBox(name, block.sprite, (baseX + block.x) / PX, (groundY() - block.y) / PX, kind.w / PX, kind.h / PX,
      kind.density, kind.friction, 0.05, true, false, 2)
    local entry = objects.world[name]
    entry.materialName = kind.material
    entry.strength = kind.strength
    blocks[name] = { toppled = false }
  end
end

-- The sling is scenery in front of the character: a sensor that nothing bounces off.
local function createSling()
  createBox("sling", "SLING", home.x / PX, (groundY() - 28) / PX, 24 / PX, 56 / PX, 0, 0, 0, true, false, 4)
  setSensor("sling", true)
end

-- The character waits in the sling as a static body, so that it does not fall.
local function putCharacterInSling()
  at.x, at.y = home.x, home.y
  setObjectParameter(CHARACTER, 2, 0)
  setPosition(CHARACTER, at.x / PX, at.y / PX)
  setRotation(CHARACTER, 0)
  setLinearDamping(CHARACTER, 0)
  setAngularDamping(CHARACTER, 1)
  flying = false
  hit = false
  flyingZazu = nil
end

local function createCharacter()
  createCircle(CHARACTER, "CHARACTER", home.x / PX, home.y / PX, 15 / PX, 3, 0.6, 0.3, false, 3)
  setColliderType(CHARACTER, 3)
  objects.world[CHARACTER].damageFactors = "normal"
  putCharacterInSling()
end

local function buildLevel()
  objects.world = {}
  deadBlocks = {}
  home.x = floor(screenWidth * 0.2)
  -- The character rests in the sling's fork.
  home.y = groundY() - 52
  setLevelLimits(-5, 0, screenWidth / PX + 5, 0)
  createGround()
  createTower()
  createSling()
  createCharacter()
  setPhysicsEnabled(true)
end

function createStartUpAssets()
  loadAssets()
  buildLevel()
end

local function pull()
  local dx, dy = cursor.x - home.x, cursor.y - home.y
  local d = sqrt(dx * dx + dy * dy)
  if d > PULL then
    dx, dy = dx * PULL / d, dy * PULL / d
  end
  at.x, at.y = home.x + dx, home.y + dy
  setPosition(CHARACTER, at.x / PX, at.y / PX)
end

-- The character leaves against the pull, faster the further it was pulled.
local function launch()
  lastTone = res.playAudio("TONE", 1.0, false, 1)
  score = score + 100
  startNewTrajectory()
  addPuffToTrajectory(1, at.x, at.y)
  setObjectParameter(CHARACTER, 2, 1)
  setVelocity(CHARACTER, (home.x - at.x) * LAUNCH, (home.y - at.y) * LAUNCH)
  flyingZazu = objects.world[CHARACTER]
  flying = true
  shotTime = 0
  restTime = 0
end

local function handleInput()
  if paused or flying then
    return
  end
  if keyHold.LBUTTON and cursor.x then
    dragging = true
    pull()
  elseif dragging then
    dragging = false
    launch()
  end
end

-- The shot's clock is the world's, FRAME_TIME a frame.
local function updateShot()
  if not flying then
    return
  end
  shotTime = shotTime + FRAME_TIME
  if hit then
    setLinearDamping(CHARACTER, HIT_DAMPING)
    setAngularDamping(CHARACTER, HIT_SPIN_DAMPING)
  end
  local still = not hasMovingObjectsAboveTolerance and getSpeed(CHARACTER) < REST_SPEED
  restTime = still and restTime + FRAME_TIME or 0
  if shotTime > SHOT_TIME or restTime > REST_TIME then
    putCharacterInSling()
  end
end

-- The world steps about FRAME_TIME a frame, so that the captured frames are alike on any
-- machine, fast or slow; the factor meets the next frame's time, so a frame far shorter
-- than any real one is not trusted.
local function pacePhysics(dt)
  physicsSpeedFactor = FRAME_TIME / G.math.max(dt, FRAME_TIME / 64)
end

local function drawSky()
  local w = screenWidth
  res.drawSprite("SKY", 0, 0, "TOP", "LEFT", w, groundY())
  -- Two clouds drift with the wind and come round again.
  local span = w + 64
  res.drawSprite("CLOUD", floor((w * 0.55 + clock * 6) % span) - 32, floor(screenHeight * 0.22))
  res.drawSprite("CLOUD", floor((w * 0.15 + clock * 4) % span) - 32, floor(screenHeight * 0.12))
end

local function drawHud()
  local w, h = screenWidth, screenHeight
  res.drawString("texts", "TITLE", 8, 8)
  res.drawString("texts", "SCORE", w - 8, 8, "TOP", "RIGHT")
  -- The points in the font's digits: an id that no text group holds is drawn as it is.
  res.drawString("", G.string.format("%d", score), w - 8, 28, "TOP", "RIGHT")
  if score == 0 then
    drawMenuBox(floor(w / 2), floor(h * 0.125))
    -- Between the sling and the tower.
    res.drawString("texts", "HINT", floor(w * 0.36), floor(h * 0.4), "VCENTER", "HCENTER")
  end
  if paused then
    res.drawString("texts", "PAUSED", floor(w / 2), floor(h / 2), "VCENTER", "HCENTER")
  end
end

function update(dt)
  clock = clock + dt
  pacePhysics(dt)
  handleInput()
  updateShot()
  sceneCamera()
  drawSky()
  themeCamera()
  drawBackgroundNative()
  sceneCamera()
  drawGameNative()
  themeCamera()
  drawForegroundNative()
  sceneCamera()
  drawHud()
end

-- A block that turns far enough is knocked over, once.
function updateObjectProperties(name, x, y, vx, vy, angle, sleeping, outOfLevel)
  local block = blocks[name]
  if block and not block.toppled then
    local turn = angle % (2 * G.math.pi)
    if turn > G.math.pi then
      turn = 2 * G.math.pi - turn
    end
    if abs(turn) > TOPPLED then
      block.toppled = true
      score = score + TOPPLE_SCORE
    end
  end
end

function gamePaused() paused = true end
function gameResumed() paused = false end
function notifyEventManager(id, data) end
function calculatePlaytime() end
function applyForcesAtPhysicsStep() end
function updatePhysicsStep(step) end
-- Blocks broken by a hit leave the world.
function removeBlocks()
  for name in G.pairs(deadBlocks) do
    deadBlocks[name] = nil
    if blocks[name] then
      blocks[name] = nil
      removeObject(name)
      score = score + BREAK_SCORE
    end
  end
end
function clearLuaForceFunctions() end
function loadParticles(flag) end
-- The sling is a sensor that the character leaves at the launch: that is no hit.
function zazuCollision(character, other, impact, damage)
  hit = hit or (flying and other ~= "sling")
end
function blockCollision(a, b, impact, damage) end
function playWaterSplash(isCharacter) end
function zazuTravellingThroughPortal(name) end
function objectTeleportationAborted(name) end
function objectExitingThroughPortal(name) end
function onObjectRemoved(name) end
function nativecallback_urlResponse(address, response) end
