/* A C11 caller of the library: the functions link under their plain names, statuses and
 * error texts follow the convention, and texts are released with the library's function. */
#include <WrapperDll.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

#define EXPECT(cond)                                                                       \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                                    \
        }                                                                                  \
    } while (0)

int main(void)
{
    uint32_t status = 7;
    char* error = NULL;

    EXPECT(CallConvertCivilTime2MJD(&status, &error, 2000, 1, 1, 0, 0, 0.0) == 51544u);
    EXPECT(status == 0 && error == NULL);

    _POSITION high = {1, 45.0, 11.0, 1, 1000.0, -1.0};
    _POSITION ground = {1, 45.0, 11.0, 1, 0.0, -1.0};
    EXPECT(CallComputeDistance3D(&status, &error, &high, &ground) == 1000);
    EXPECT(status == 0);

    unsigned id = CallInitialize(&status, &error, "c-normal.log", "c-debug.log", 51544, 0);
    EXPECT(status == 0 && id == 0);
    CallAddGNSS(&status, &error, id, (GNSS)3, "", "", "", "", "");
    EXPECT(status == 1);
    EXPECT(error != NULL &&
           strcmp(error, "[Wrapper::CallAddGNSS]Exception caught: [Wrapper::AddGNSS] gnss_id not supported!\n") == 0);
    CallReleaseErrorText(error);
    error = NULL;

    /* A handler without ephemerides is not ready: the model request fails with its text
     * and the record stays as it was, as does the almanac request. */
    _UTC_MOD_1 utc;
    memset(&utc, 0x5A, sizeof utc);
    CallGetUTCMod1(&status, &error, id, &utc, GPS, 51544, 0);
    EXPECT(status == 1 && error != NULL && utc.a1 == 0x5A5A5A5A);
    EXPECT(error != NULL && strcmp(error,
                                   "[Wrapper::CallGetUTCMod1]Exception caught: [Wrapper::GetUTCMod1] ZAZARuriver Not "
                                   "Initialized!\n") == 0);
    CallReleaseErrorText(error);
    error = NULL;
    _ALMANACELEMENT alm;
    _DAYTIME date = {2000, 1, 1, 0, 0, 0.0};
    CallGetGpsAlmanac(&status, &error, id, &alm, 1, &date);
    EXPECT(status == 1 && error != NULL);
    CallReleaseErrorText(error);
    error = NULL;

    DisposeWrapper(&status, &error);
    EXPECT(status == 0);
    return failures == 0 ? 0 : 1;
}
