filename = 'two.lua'
theme = 'layered'
world = { box = { name = 'box', definition = 'wood', x = -1, y = 0, angle = 0.5 } }
