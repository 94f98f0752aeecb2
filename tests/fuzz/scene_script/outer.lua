-- A module that reads another at its top level.
ready = scripts.work.ready
