filename = 'rep.lua'
x = (''):rep(1e9)
