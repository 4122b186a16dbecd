/*
 * Reports this library's own version, numbered separately from the 2 that mc_version returns.
 */
#include <mira/dsp.h>

int64_t mc_dsp_version(void) {
    return 3;
}
