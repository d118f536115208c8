// The number of descriptors this process has open, for leak checks.
#pragma once

// Entries of /proc/self/fd, not counting the one used to list them.
int OpenFdCount();
