-- A module that resets the host during its own read.
Game.reset()
value = 7
