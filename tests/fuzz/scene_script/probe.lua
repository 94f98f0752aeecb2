-- The scene_script target's script: each handler calls what the program set in the
-- global hooks, so that a program reaches every handler bound at any time.
properties = { speed = 1, label = "text", target = "game::Entity" }

local function forward(name, ...)
  local hook = hooks[name]
  if hook then
    return hook(...)
  end
end

function attach(self) return forward('attach', self) end
function detach(self) return forward('detach', self) end
function update(self, dt) return forward('update', self, dt) end
function touch(self, id, x, y) return forward('touch', self, id, x, y) end
function clicked(self) return forward('clicked', self) end
function state(self, name) return forward('state', self, name) end
