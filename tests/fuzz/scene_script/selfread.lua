-- A module that reads itself at its top level, until the depth of reads stops it.
value = scripts.selfread.value
