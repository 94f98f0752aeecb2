-- A stand-in game script: every member the native host calls, each noting its call as
-- one line "name(arg, ...)" in journal. A member whose name is set in failing raises
-- "<name> failed" after noting the call. Compiled into the host's table, so top-level
-- names are fields of that table and library functions are reached through _G.

local tostring, type, select, error = _G.tostring, _G.type, _G.select, _G.error
local concat = _G.table.concat

journal = {}
failing = {}

local function describe(value)
  if type(value) == "table" then
    return "table"
  end
  return tostring(value)
end

local function note(name, ...)
  local parts = {}
  for i = 1, select("#", ...) do
    parts[i] = describe((select(i, ...)))
  end
  journal[#journal + 1] = name .. "(" .. concat(parts, ", ") .. ")"
  if failing[name] then
    error(name .. " failed")
  end
end

local names = {
  "updateValues", "createStartUpAssets", "update", "applyForcesAtPhysicsStep", "updatePhysicsStep",
  "removeBlocks", "clearLuaForceFunctions", "updateObjectProperties", "notifyEventManager",
  "gameResumed", "gamePaused", "calculatePlaytime", "loadParticles", "zazuCollision", "blockCollision",
  "playWaterSplash", "zazuTravellingThroughPortal", "objectTeleportationAborted",
  "objectExitingThroughPortal", "onObjectRemoved", "nativecallback_urlResponse",
}

local this = this
for _, name in _G.ipairs(names) do
  this[name] = function(...)
    note(name, ...)
  end
end
