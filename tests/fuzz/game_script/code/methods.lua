filename = 'methods.lua'
a = ('x'):rep(3)
b = ('%d'):format(12)
c = ('menu'):upper() .. ('Menu'):lower():sub(2)
