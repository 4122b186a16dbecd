/* The reference beside bench/running/measure: what waking alone costs on this
 * machine now. A thread that does nothing but sleep to a deadline `rate`
 * times a second for `seconds`, then prints its own CPU time per wake in
 * microseconds. Run during the measurement, so that both see the same load.
 *   cc -O2 -o wake_reference wake_reference.c && ./wake_reference 100 20
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
    double rate = argc > 1 ? atof(argv[1]) : 100.0;
    double seconds = argc > 2 ? atof(argv[2]) : 20.0;
    if (rate <= 0 || seconds <= 0) return 2;
    long period_ns = (long)(1e9 / rate);
    long wakes = (long)(rate * seconds);
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (long i = 0; i < wakes; ++i) {
        deadline.tv_nsec += period_ns;
        while (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, NULL) != 0) {
        }
    }
    struct timespec used;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    printf("%.1f\n", 1e6 * ((double)used.tv_sec + (double)used.tv_nsec / 1e9) / (double)wakes);
    return 0;
}
