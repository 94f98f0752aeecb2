-- The game_script target's game, compiled into the host's table after the contract:
-- the level tables, sheets, a font, sounds, particle kinds, the asset groups and a
-- small level (build) of portals, a grabber with its plunger, a bubble, blocks and a
-- character, so that the callbacks come.
objects.world = {}
objects.joints = {}
objects.physicsToWorld = 30
deadBlocks = {}
imagePath = 'iface/images'
loadLuaFile(scriptPath .. '/blocks.lua', 'blockTable')

profiles = {}
function selectAssetProfile(group) return profiles[group] or 'hd' end
function loadLoadList(profile) loadlist = { [profile] = LISTS[profile] } end
LISTS = {
  hd = {
    groupA = { { 'hd_a.dat', 0 }, { 'hd_shared.dat' } },
    groupB = { { 'hd_b.dat', 0 }, { 'hd_shared.dat', 0 } },
    twice = { { 'hd_c.dat' }, { 'hd_c.dat' } },
    frames = { { 'hd_a.dat' }, { 'hd_frames.dat', 1.9 } },
    counted = { { 'hd_c.dat', 2 } },
    bad = { { 'hd_c.dat', 0 }, { 'hd_b.dat', 3 } },
  },
}

particleTable = { particles = {
  dot = { lifeTime = 100, emitter_box = {}, sprites = { 'dot' }, randomizeBirthPosition = false },
  box = { lifeTime = 4, minAngleVel = -1, maxAngleVel = 2, minScaleBegin = 0.5, maxScaleBegin = 1.5,
          minScaleEnd = 2, maxScaleEnd = 3,
          emitter_box = { minVelX = -3, maxVelX = 5, minVelY = -2, maxVelY = -1 }, sprites = { 'box', 'bar', 'NONE' } },
  circle = { lifeTime = 1, randomizeBirthPosition = false, minAngleVel = 1, maxAngleVel = 1.5,
             emitter_circle = { minVel = 1, maxVel = 3, minAngleEmitter = 10, maxAngleEmitter = 80 },
             sprites = { 'hd_a1' } },
  bat = { lifeTime = 2, maxScaleBegin = 1, maxScaleEnd = 1, emitter_bat = { targetX = 0.5, targetY = 0.25 },
          sprites = { 'hd_shared1', 'dot' } },
  far = { lifeTime = 50, emitter_box = {}, sprites = { 'hd_b1' } },
} }

_G.res.createSpriteSheet('res/all.dat')
_G.res.createCompoSpriteSet('res/all.dat')
_G.res.createSpriteSheet('iface/ui.dat')
_G.res.createBitmapFont('iface/mono.fnt')
_G.res.createTextGroupSet('iface/TEXTS_BASIC.dat')
_G.res.createAudioOutput(2, 16, 22050)
_G.res.createAudio('sounds/blip.wav', 'blip', false)
_G.res.createAudio('sounds/blip.wav', 'loop', true)
_G.res.createCompositeAudio('both', { 'blip', 'loop' })

createDynamicHandler('assets')
assets.addreq({ A = { 'groupA' }, B = { 'groupB' }, T = { 'twice' }, F = { 'frames' }, C = { 'counted' },
                X = { 'bad' }, E = {}, M = { 'missing' } })
assets.load('A')

function build()
  setPhysicsEnabled(true)
  setWorldGravity(0, 10)
  createBox('ground', 'box', 0, 8, 30, 1, 0, 0.5, 0, true, false, 0)
  setColliderType('ground', 2)
  -- Portals P and T face each other; ball waits at P, moving away.
  createBox('P', '', 0, 0, 1, 2, 0, 0, 0, true, false, 0)
  setColliderType('P', 8) setSensor('P', true) setRotation('P', 0)
  objects.world.P.portal = { target = 'T', effect = {} }
  createBox('T', '', 10, 0, 1, 2, 0, 0, 0, true, false, 0)
  setColliderType('T', 8) setSensor('T', true) setRotation('T', 3.14159)
  objects.world.T.portal = { target = 'P', effect = {} }
  createCircle('ball', 'dot', -0.6, 0, 0.25, 1, 0, 0, false, 0)
  setVelocity('ball', -3, 0)
  createCircle('zazu', 'dot', -3, -0.18, 0.25, 1, 0, 0, true, 1)
  setColliderType('zazu', 3)
  objects.world.zazu.damageFactors = 'normal'
  setVelocity('zazu', 6, 0.6)
  createBox('box', 'box', 3, 6, 1, 1, 1, 0.5, 0, true, false, 0)
  objects.world.box.strength = 5
  objects.world.box.materialName = 'wood'
  createBox('plunger', 'bar', 6, 4, 0.5, 0.5, 0, 0, 0, true, false, 0)
  createBox('grabber', '', 6, 5, 1, 0.2, 0, 0, 0, true, false, 0)
  setColliderType('grabber', 10)
  objects.world.grabber.plungerName = 'plunger'
  createCircle('bubble', 'hd_a1', -3, 5, 0.5, 1, 0, 0, false, 0)
  setColliderType('bubble', 11)
  createCircle('gone', '', 20, -20, 0.25, 1, 0, 0, false, 0)
  removeObject('gone')
  _G.particles.addParticles('dot', 3, 0, 0, 1, 1, 0, true, false)
  _G.particles.addParticles('circle', 2, 1, 1, 1, 1, 0, true, true)
  _G.particles.addLevelParticles('bat', 2, 0, 0, 1, 1, 0, true)
end
build()

-- Loads level from its own loadParticles callback, depth loads deep; the deepest runs
-- the callback the script had, and the script has it again afterwards.
function nestLevels(level, depth)
  local outer, loads = loadParticles, 0
  loadParticles = function(...)
    loads = loads + 1
    if loads < depth then
      loadLevel(level, '')
    elseif outer then
      return outer(...)
    end
  end
  local ok, err = _G.pcall(loadLevel, level, '')
  loadParticles = outer
  if not ok then _G.error(err, 0) end
end

-- A table shared along paths that double at each of depth levels, as 'keep': a save
-- of it is refused while its text is built.
function sharedTables(depth)
  local s = { v = 1 }
  for i = 1, _G.math.min(depth, 60) do s = { s, s } end
  keep = s
end
