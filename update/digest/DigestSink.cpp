/*
 * Md5Sink digests fed bytes in its own context through the loaded system provider. When Restart
 * finds no provider loaded, Feed ignores bytes and Hex returns empty.
 */
#include "DigestSink.h"

#include <climits>

void Md5Sink::Restart() {
    const Md5Provider& p = GetMd5Provider();
    usable_ = p.module != nullptr;
    if (usable_) p.md5Init(&ctx_);
}

void Md5Sink::Feed(const unsigned char* data, size_t size) {
    if (!usable_) return;
    const Md5Provider& p = GetMd5Provider();
    while (size > 0) {
        // md5Update counts in unsigned int, so 5 GiB goes in as UINT_MAX bytes and then the
        // remaining 1073741825.
        const unsigned int piece = size > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(size);
        p.md5Update(&ctx_, data, piece);
        data += piece;
        size -= piece;
    }
}

std::string Md5Sink::Hex() {
    if (!usable_) return std::string();
    MD5_CTX done = ctx_;  // finishing destroys the running state; a copy keeps Feed usable
    GetMd5Provider().md5Final(&done);
    return Md5Hex(done);
}
