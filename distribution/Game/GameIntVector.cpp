/*
 * Explicitly instantiates the intVector binding class of Common for Game.
 */
#include "distribution/Game/Game.h"
#include "bind/CommonRows.h"

template bind::BindingClass bind::Common<distribution::game_module::Game>::intVector;
