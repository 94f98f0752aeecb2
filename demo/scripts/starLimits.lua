-- Stars the player earns: one for every shot.
perShot = 1
