// Digests of many files at once on a small pool of threads, each with its own digest context.
#pragma once
#include <string>
#include <vector>

// At most this many threads, however many cores: beyond it the disk, not the processor, decides.
constexpr unsigned kMaxDigestThreads = 4;

// The machine's processor count, at most kMaxDigestThreads, at least 1.
unsigned DigestThreadCount();

// Md5OfFile of every path, in the order given (empty where it fails), computed on up to threads
// threads; the results do not depend on the thread count. sizes (same order, may be empty) lets
// the biggest files start first so no thread is left with a long one at the end.
std::vector<std::string> DigestFiles(const std::vector<std::string>& paths, const std::vector<int64_t>& sizes,
                                     unsigned threads = DigestThreadCount());
