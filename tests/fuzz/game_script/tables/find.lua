filename = 'find.lua'
a = ('a'):rep(40):find(('a-'):rep(8) .. 'b')
