filename = 'methods.lua'
a = ('x'):rep(3)
b = ('%d'):format(12)
x = ('').dump
