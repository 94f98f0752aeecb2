-- The tower beside the sling: sprite and offset from its foot (y up from the ground).
tower = {
  { sprite = "BLOCK_STONE", x = -24, y = 32 },
  { sprite = "BLOCK_STONE", x = 24, y = 32 },
  { sprite = "BLOCK_WOOD", x = 0, y = 72 },
  { sprite = "BLOCK_GLASS", x = 0, y = 96 },
}
