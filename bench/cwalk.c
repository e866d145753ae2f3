/* Reference walker for the scan benchmark: the least work a scan can do.
 * THREADS threads (default 2) take folders from one shared queue; each lists its folder with
 * openat + getdents64, fstatat()s every file relative to the folder's fd and
 * queues the subfolders. Bytes are summed below folders whose name is a
 * default target. No links followed, no files opened, no records, no JSON.
 *   cwalk ROOT [THREADS]   prints the bytes found below target folders. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static const char* kTargets[] = {"node_modules", "target", "__pycache__", ".pytest_cache",
                                 ".mypy_cache", ".ruff_cache", "dist", "build", ".next", ".nuxt",
                                 ".turbo", ".parcel-cache", ".vite", ".svelte-kit", "out",
                                 ".gradle", ".venv", "venv", ".cache", "coverage", ".angular"};

struct item { char* path; int in_target; struct item* next; };
static struct item* queue;
static int busy;
static pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
static uint64_t total;

static int is_target(const char* n) {
  for (size_t i = 0; i < sizeof kTargets / sizeof *kTargets; ++i)
    if (strcmp(n, kTargets[i]) == 0) return 1;
  return 0;
}

static void push(char* path, int in_target) {
  struct item* it = malloc(sizeof *it);
  it->path = path; it->in_target = in_target;
  pthread_mutex_lock(&mu);
  it->next = queue; queue = it;
  pthread_cond_signal(&cv);
  pthread_mutex_unlock(&mu);
}

static void* worker(void* arg) {
  (void)arg;
  char buf[32768];
  uint64_t bytes = 0;
  for (;;) {
    pthread_mutex_lock(&mu);
    while (!queue && busy) pthread_cond_wait(&cv, &mu);
    if (!queue) { pthread_cond_broadcast(&cv); pthread_mutex_unlock(&mu); break; }
    struct item* it = queue; queue = it->next; ++busy;
    pthread_mutex_unlock(&mu);
    int fd = open(it->path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      long n;
      while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
        for (long pos = 0; pos < n;) {
          struct dirent64* d = (struct dirent64*)(buf + pos);
          pos += d->d_reclen;
          const char* name = d->d_name;
          if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
          if (d->d_type == DT_DIR) {
            size_t len = strlen(it->path) + strlen(name) + 2;
            char* child = malloc(len);
            snprintf(child, len, "%s/%s", it->path, name);
            push(child, it->in_target || is_target(name));
          } else if (d->d_type != DT_LNK && it->in_target) {
            struct stat st;
            if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
                !S_ISLNK(st.st_mode))
              bytes += (uint64_t)st.st_size;
          }
        }
      }
      close(fd);
    }
    free(it->path); free(it);
    pthread_mutex_lock(&mu);
    --busy;
    pthread_cond_broadcast(&cv);
    pthread_mutex_unlock(&mu);
  }
  __atomic_fetch_add(&total, bytes, __ATOMIC_RELAXED);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) { fprintf(stderr, "usage: cwalk ROOT [THREADS]\n"); return 2; }
  int n = argc == 3 ? atoi(argv[2]) : 2;
  if (n < 1 || n > 256) { fprintf(stderr, "cwalk: THREADS must be 1 to 256\n"); return 2; }
  push(strdup(argv[1]), 0);
  pthread_t t[256];
  for (int i = 0; i < n; ++i) pthread_create(&t[i], NULL, worker, NULL);
  for (int i = 0; i < n; ++i) pthread_join(t[i], NULL);
  printf("%llu\n", (unsigned long long)total);
  return 0;
}
