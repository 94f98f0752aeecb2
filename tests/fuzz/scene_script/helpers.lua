-- The scene_script target's helpers, run on the Lua system's state before each program:
-- what a program of single calls cannot spell.
fz = {}

-- The host's context and the application's system interface as the program began: the
-- program may set the context to nil and make applications of its own.
fz.ctx = Game.getContext()
fz.os = Framework.App_get():getOSInterface()

-- A chain of n new entities, each added with addChild to the one before, the first to
-- parent; returns the first. A move the engine refuses ends the chain with its error.
-- Queued moves pass the depth check one by one, so a count far past any tree the engine
-- keeps would only be the script's own endless loop: the chain stops at 5000.
function fz.chain(parent, n)
  n = math.min(n, 5000)
  local top = Game.Entity('chain')
  parent:addChild(top)
  local last = top
  for i = 2, n do
    local e = Game.Entity('chain' .. i)
    last:addChild(e)
    last = e
  end
  return top
end

-- A value's collector, called by the script while Lua still holds the value.
function fz.gc(x)
  return getmetatable(x).__gc(x)
end

-- A finalizer of the script's own that runs f each time it is collected, made again
-- at each run, as a Lua 5.1 script makes one: newproxy(true) with a __gc.
-- A short pause makes the collector run, and so f, at allocations inside native calls.
function fz.finalizer(f)
  local function arm()
    local p = newproxy(true)
    getmetatable(p).__gc = function() arm() f() end
  end
  arm()
  collectgarbage('setpause', 100)
end

-- A class's index replaced for every script, through one of its values.
function fz.redirect(x, f)
  getmetatable(x).__index = f
end
