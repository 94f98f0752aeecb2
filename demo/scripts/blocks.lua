-- The tower beside the sling: sprite and centre from its foot (y up from the ground),
-- in world pixels. Two floors of stone pillars under wooden planks, glass on top.
tower = {
  { sprite = "BLOCK_STONE", x = -24, y = 32 },
  { sprite = "BLOCK_STONE", x = 24, y = 32 },
  { sprite = "BLOCK_WOOD", x = 0, y = 72 },
  { sprite = "BLOCK_STONE", x = -24, y = 112 },
  { sprite = "BLOCK_STONE", x = 24, y = 112 },
  { sprite = "BLOCK_WOOD", x = 0, y = 152 },
  { sprite = "BLOCK_GLASS", x = 0, y = 176 },
}

-- How hard a character hits each material, by the character's damage kind.
damageFactors = {
  normal = {
    damageMultiplier = { stone = 0.6, wood = 1, glass = 1.5 },
    velocityMultiplier = { stone = 0.5, wood = 0.8, glass = 0.9 },
  },
}
