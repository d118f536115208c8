/*
 * Counts the entries of /proc/self/fd, minus the descriptor opendir holds while listing.
 */
#include "tests/support/FdCount.h"

#include <dirent.h>

int OpenFdCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;
}
