filename = 'save.lua'
for i = 1, 40 do local ok = gamelua and _G.pcall(gamelua.loadTableFromFile, 'tables/save.lua', 'got') end
