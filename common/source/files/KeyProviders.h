#pragma once

#include <vector>

// The game's built-in secrets. Each value is built in code on first use; the values
// come from the build's settings.

// AES-256 key of the encrypted bundle files: 32 bytes, the same vector every call.
const std::vector<unsigned char>& getStaticKey();
// AES-256 key of the files the game writes on the device: 32 bytes.
const std::vector<unsigned char>& getVariableKey();
// Writes the 19-character cloud client secret and a NUL into buffer (at least 20 bytes).
char* setCloudKey(char* buffer);
// Analytics API keys, 20 characters each.
const char* getAndroidFlurryKey();
const char* getAndroidPremiumFlurryKey();
