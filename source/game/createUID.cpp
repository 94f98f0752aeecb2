/*
 * Post-increments one file-local counter, so successive calls return 1, 2, 3.
 */
#include "game/createUID.h"

namespace game {

namespace {
int s_nextUID = 1;
}

int createUID()
{
    return s_nextUID++;
}

} // namespace game
