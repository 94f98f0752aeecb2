gamelua.loadLuaFileToObject('tables/twice.lua', {}, 'a') gamelua.loadLuaFileToObject('tables/twice.lua', {}, 'b')
