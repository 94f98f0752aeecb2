gamelua.loadLuaFileToObject('tables/self.lua', {}, 'k')
