#pragma once

// Start-up makes game::App (the bundle's data/main.json) instead of the smoke game.
void useSceneApp(int width, int height);
