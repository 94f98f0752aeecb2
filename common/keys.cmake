# The game's built-in secrets are build settings. These are this project's own defaults;
# a release build passes its real values with -D. The bundle files are encrypted with
# the static key, and files on a device with the variable key, so neither may change
# between versions that share data.
set(CATAPAX_STATIC_KEY "8d1f3a77c2e94b0655aa13f0e7c8d2b19f4e6a3c7d8b2e1f0a9c5b4d3e2f1a0b"
  CACHE STRING "AES-256 key of the encrypted bundle files (64 hex digits)")
set(CATAPAX_VARIABLE_KEY "3e7a9c1d5f0b8e2a4c6d7f9b1a3e5c7d0f2b4a6c8e1d3f5a7b9c2e4d6f8a0b1c"
  CACHE STRING "AES-256 key of the files the game writes (64 hex digits)")
set(CATAPAX_CLOUD_SECRET "cpx7Qm2vLr9Tz4Wn8Kd"
  CACHE STRING "Client secret of the cloud services (19 characters)")
set(CATAPAX_FLURRY_KEY "CPXSTD4H7K2M9P3R6T8W"
  CACHE STRING "Analytics key of the standard edition (20 characters)")
set(CATAPAX_PREMIUM_FLURRY_KEY "CPXPRM5J8L3N6Q9S2U4X"
  CACHE STRING "Analytics key of the premium edition (20 characters)")
