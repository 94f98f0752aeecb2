-- The block table of the game_script target's levels.
wood = { strength = 3 }
damageFactors = {
  normal = { damageMultiplier = { wood = 2 }, velocityMultiplier = { wood = 0.5 } },
}
themes = {
  plain = {
    color = { 10, 20, 30 }, groundColor = { 40, 50, 60 },
    bgLayers = { { 'sky', 'bar', 0.5, 1, true }, { rect = { r = 1, g = 2, b = 3, a = 255 } } },
    fgLayers = { { 'front', 'box', 1.5, 2 } },
  },
  layered = {
    color = { 1, 2, 3 }, groundColor = { 4, 5, 6 },
    bgLayers = { { 'particles' }, { 'hills', 'dot', 0.25, 1, false, 2, v = 3 }, { 'far', 'hd_a1' } },
    fgLayers = { { 'particles' }, { 'water', 'bar', 1, 1, water = true, scaleWobbleY = 0.5 } },
  },
}
