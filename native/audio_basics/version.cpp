/*
 * Answers the version query from a constant, so it needs no handle or earlier call.
 */
#include <mira/audio_basics.h>

int64_t mc_version(void) {
    return 2;
}
