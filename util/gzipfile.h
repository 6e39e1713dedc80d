// Writing a gzip file of bytes held in memory, compressed in parts on threads.
#pragma once
#include <stddef.h>
#include <stdint.h>

// One gzip stream of the n bytes at the zlib level, into the file at path
// (made anew, never through a link left there); false when anything fails.
bool writegzipfile(const char *path, const uint8_t *data, size_t n, int level);
