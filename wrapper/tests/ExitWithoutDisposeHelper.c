/* A C caller that ends without DisposeWrapper: it creates as many handlers as its first
 * argument says, loads the GPS ephemeris file of its second argument (if any) into each
 * and returns from main. Exit status 0 when every call succeeded, 2 otherwise. */
#include <WrapperDll.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s handlers [gps-ephemeris-file]\n", argv[0]);
        return 2;
    }
    const int handlers = atoi(argv[1]);
    const char* ephemeris = argc > 2 ? argv[2] : NULL;
    for (int n = 0; n < handlers; ++n) {
        uint32_t status = 1;
        char* error = NULL;
        const unsigned id = CallInitialize(&status, &error, "exit-normal.log", "exit-debug.log", 57394, 0);
        if (status == 0 && ephemeris != NULL)
            CallAddGNSS(&status, &error, id, GPS, ephemeris, "", "", "", "");
        if (status != 0) {
            fprintf(stderr, "handler %d: %s", n, error ? error : "failed without a text\n");
            CallReleaseErrorText(error);
            return 2;
        }
    }
    return 0;
}
