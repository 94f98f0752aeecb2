filename = 'one.lua'
theme = 'plain'
world = { crate = { name = 'crate', definition = 'wood', x = 1, y = 2, angle = 0 } }
joints = { rope = { type = 1, end1 = 'crate', end2 = 'ball' } }
