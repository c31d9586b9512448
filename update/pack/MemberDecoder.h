// A member of a pack that holds its file in another form (a compressed frame): its bytes turned into
// the file's while they arrive. Without one a member's bytes are its file's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class MemberDecoder {
public:
    // Takes the file's bytes in order; false when they cannot be kept (a fault of this side).
    typedef std::function<bool(const char* data, size_t size)> Output;

    virtual ~MemberDecoder() = default;
    // A member begins whose file is exactly len bytes; false when it cannot be decoded (Fault()).
    virtual bool Begin(int64_t len) = 0;
    // The member's next bytes. False when they cannot be its file (Fault() says why) or when out
    // said no (then Fault() is empty).
    virtual bool Feed(const char* data, size_t size, const Output& out) = 0;
    // After the member's last byte: empty when its bytes made the whole file, else why not.
    virtual std::string End() = 0;
    virtual std::string Fault() const = 0;
};
