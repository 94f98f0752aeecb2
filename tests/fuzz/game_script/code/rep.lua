filename = 'rep.lua'
S = {}
for i = 0, 3599 do S[i] = ('ab'):rep(i % 7) .. i S[i + 3600] = #S[i] end
