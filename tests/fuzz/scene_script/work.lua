-- A module that works at its top level: string methods and long loops.
L = {}
for i = 0, 20000 do L[i] = tostring(i) end
S = {}
for i = 0, 3599 do S[i] = math.sin(i) S[i + 3600] = math.cos(i) S[i + 7200] = math.sqrt(i) end
ready = ('level %d'):format(5):upper()
