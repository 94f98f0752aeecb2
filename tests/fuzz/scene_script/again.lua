-- A module that resets the host on every second read; again(self) reads it again.
_G.againReads = (_G.againReads or 0) + 1
if _G.againReads % 2 == 0 then Game.reset() end
function again(self) reload(self) end
