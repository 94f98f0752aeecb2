filename = 'broken.lua'
world = = 1
