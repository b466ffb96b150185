/* Runs a command and writes "user system wall maxrss_kb" for it, in seconds
 * to the microsecond, from the kernel's own account of the child (wait4):
 * /usr/bin/time rounds CPU seconds to hundredths, too coarse for runs of a
 * few hundredths of a second. A small C program rather than a script, as the
 * child's peak memory counts the memory of the process it was forked from.
 *   cputime OUTFILE COMMAND [ARG ...]
 * Exits with the command's status (127 when it cannot be started). */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double seconds(struct timeval t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: cputime OUTFILE COMMAND [ARG ...]\n");
        return 2;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) {
        perror("cputime: fork");
        return 127;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror("cputime: exec");
        _exit(127);
    }
    int status = 0;
    struct rusage use;
    if (wait4(pid, &status, 0, &use) < 0) {
        perror("cputime: wait4");
        return 127;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double wall = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    FILE *f = fopen(argv[1], "w");
    if (!f) {
        perror("cputime: output file");
        return 127;
    }
    fprintf(f, "%.6f %.6f %.6f %ld\n", seconds(use.ru_utime), seconds(use.ru_stime), wall, use.ru_maxrss);
    fclose(f);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
