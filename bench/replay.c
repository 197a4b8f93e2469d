/* replay: the floor for writing a generated tree.
 *
 * Usage: replay SRC DST
 *
 * Reads every folder and file under SRC into memory, then writes the same
 * folders, files and bytes under DST (which must not exist) and prints the
 * seconds the writing took. Folders are made once each, parents first; each
 * file is created, written in one call and closed. Nothing else happens, so
 * the figure is what the kernel and the file system cost for that tree.
 */
#define _XOPEN_SOURCE 700
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

struct entry {
    char *rel;  /* path below SRC; "" for SRC itself */
    char *data; /* NULL for a folder */
    size_t size;
};

static struct entry *entries;
static size_t count, cap;
static size_t srcLen;

static void die(const char *what, const char *path) {
    fprintf(stderr, "replay: %s %s: %s\n", what, path, strerror(errno));
    exit(1);
}

static int collect(const char *path, const struct stat *st, int type, struct FTW *ftw) {
    (void)ftw;
    if (count == cap) {
        cap = cap ? cap * 2 : 1024;
        entries = realloc(entries, cap * sizeof *entries);
        if (!entries) die("out of memory at", path);
    }
    struct entry *e = &entries[count++];
    e->rel = strdup(path + srcLen);
    e->data = NULL;
    e->size = 0;
    if (type == FTW_F) {
        e->size = (size_t)st->st_size;
        e->data = malloc(e->size ? e->size : 1);
        int fd = open(path, O_RDONLY);
        if (fd < 0) die("cannot open", path);
        size_t got = 0;
        while (got < e->size) {
            ssize_t n = read(fd, e->data + got, e->size - got);
            if (n <= 0) die("cannot read", path);
            got += (size_t)n;
        }
        close(fd);
    } else if (type != FTW_D) {
        errno = EINVAL;
        die("not a file or folder:", path);
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: replay SRC DST\n");
        return 2;
    }
    srcLen = strlen(argv[1]);
    if (nftw(argv[1], collect, 64, FTW_PHYS) != 0) die("cannot walk", argv[1]);

    size_t dstLen = strlen(argv[2]);
    char *path = malloc(dstLen + 4096 * 4);
    memcpy(path, argv[2], dstLen);

    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    for (size_t i = 0; i < count; ++i) {  /* nftw lists a folder before its contents */
        struct entry *e = &entries[i];
        strcpy(path + dstLen, e->rel);
        if (!e->data) {
            if (mkdir(path, 0777) != 0) die("cannot make", path);
            continue;
        }
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) die("cannot create", path);
        size_t put = 0;
        while (put < e->size) {
            ssize_t n = write(fd, e->data + put, e->size - put);
            if (n <= 0) die("cannot write", path);
            put += (size_t)n;
        }
        if (close(fd) != 0) die("cannot close", path);
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("%.6f\n", (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9);
    return 0;
}
