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

-- A script module read by name, and read again by its own reload (scene_script/*.lua in
-- data/scripts): string methods and long loops at the top level, a module that reads
-- another, modules that reset the host during their read, one that reads itself.
function fz.module(name)
  return scripts[name]
end

function fz.reload(name)
  local m = rawget(scripts, name)
  if type(m) == 'table' and type(m.again) == 'function' then m.again(m) end
end

-- Queued moves and documents read into moving entities. Each helper first runs the
-- queue, so that only its own moves wait, then runs it again and checks that every
-- move the engine accepted was made whole: the entity it was told it moved is still
-- there, under the parent it asked for (the last move of an entity wins). A move the
-- engine refuses is the script's error at its call. A reset the scene asks for
-- meanwhile (the root changes) ends the check.
local function try(f, ...)
  return pcall(f, ...)
end

local function made(moves, root)
  if not try(Lang.process, 0) or Game.getEntityRoot() ~= root then
    return
  end
  for i, m in ipairs(moves) do
    local last = true
    for j = i + 1, #moves do
      last = last and moves[j][1] ~= m[1]
    end
    if last then
      local ok, parent = try(function() return m[1]:parent() end)
      if not ok then
        fz.lost('an entity moved by ' .. m[3] .. ' is gone: ' .. tostring(parent))
      elseif parent ~= m[2] then
        fz.lost('an entity moved by ' .. m[3] .. ' is not under the parent it asked for')
      end
    end
  end
end

local function move(moves, e, p, what)
  if try(function() e:setParent(p) end) then
    moves[#moves + 1] = {e, p, what}
  end
end

-- a under b and c under d, queued together.
function fz.moveTogether(a, b, c, d)
  if not try(Lang.process, 0) then
    return
  end
  local root, moves = Game.getEntityRoot(), {}
  move(moves, a, b, 'the first of two queued moves')
  move(moves, c, d, 'the second of two queued moves')
  made(moves, root)
end

-- x under y, then y under x's first child (or x), which lies under y once the first has run.
function fz.intoDescendant(x, y)
  if not try(Lang.process, 0) then
    return
  end
  local root, moves = Game.getEntityRoot(), {}
  move(moves, x, y, 'a move under another')
  local ok, below = try(function() return x:firstChild() or x end)
  if ok and below then
    move(moves, y, below, 'a move under its own subtree through a queued move')
  end
  made(moves, root)
end

-- x under parent, and source's text read into x while that move waits: read whole or refused whole.
function fz.readMoving(parent, x, source)
  if not try(Lang.process, 0) then
    return
  end
  local root, moves = Game.getEntityRoot(), {}
  move(moves, x, parent, 'a move of the entity a document was read into')
  local ok, text = try(function() return source:serialize() end)
  local before, size = fz.count(x), fz.count(source)
  if ok and before and size and try(function() x:deserialize(text) end) then
    made(moves, root)
    local after = fz.count(x)
    if after and after < before + size - 1 and Game.getEntityRoot() == root then
      fz.lost('a document read into a moving entity was cut: ' .. after .. ' of ' .. (before + size - 1))
    end
    return
  end
  made(moves, root)
end

-- Entities of e's subtree; nil when e cannot be read.
function fz.count(e)
  local ok, n = try(function()
    local function walk(x)
      local n, c = 1, x:firstChild()
      while c do
        n = n + walk(c)
        c = c:nextSibling()
      end
      return n
    end
    return walk(e)
  end)
  return ok and n or nil
end

-- The end of e's chain of first children.
function fz.leaf(e)
  while e:firstChild() do
    e = e:firstChild()
  end
  return e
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
