filename = 'find.lua'
L = {}
for i = 1, 20000 do L[i] = ('%d'):format(i) end
found = ('level 12'):find('%d+')
