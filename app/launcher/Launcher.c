// quillora [ARGUMENT...]: the program a user starts. It reads the moment the start was made first
// thing, before anything but the C library is loaded (the application loads some 190 shared
// libraries before its main function runs, 12-40 ms), and replaces itself by the application
// beside it, quillora-app, in the same process, telling it that moment in QUILLORA_LAUNCHED_AT
// ("nanoseconds:pid:boot id"). The application is found in this program's own folder, never
// through PATH.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const char kApplication[] = "quillora-app";
static const char kMomentVariable[] = "QUILLORA_LAUNCHED_AT";

// The kernel's boot id (36 characters) into `boot`; empty when it cannot be read.
static void readBootId(char boot[40]) {
    boot[0] = '\0';
    const int file = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    const ssize_t got = read(file, boot, 36);
    close(file);
    boot[got == 36 ? 36 : 0] = '\0';
}

int main(int argc, char** argv) {
    struct timespec now;
    const int clockRead = clock_gettime(CLOCK_BOOTTIME, &now);
    (void)argc;

    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - sizeof kApplication);
    char* slash = length > 0 ? memrchr(program, '/', (size_t)length) : NULL;
    if (!slash) {
        fprintf(stderr, "quillora: cannot find the folder of this program (/proc/self/exe): %s\n",
                length < 0 ? strerror(errno) : "no folder");
        return 127;
    }
    memcpy(slash + 1, kApplication, sizeof kApplication);

    // A moment inherited from elsewhere is never passed on as this start's.
    char boot[40];
    readBootId(boot);
    char moment[96];
    if (!(clockRead == 0 && now.tv_sec >= 0 && boot[0] != '\0' &&
          snprintf(moment, sizeof moment, "%llu:%ld:%s",
                   (unsigned long long)now.tv_sec * 1000000000ull + (unsigned long long)now.tv_nsec, (long)getpid(),
                   boot) < (int)sizeof moment &&
          setenv(kMomentVariable, moment, 1) == 0))
        unsetenv(kMomentVariable);

    execv(program, argv);
    fprintf(stderr, "quillora: cannot start %s: %s\n", program, strerror(errno));
    return 127;
}
