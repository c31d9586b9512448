// Character classes of the skin markup, shared by the parser and its nodes.
#pragma once

namespace SkinUI {

inline bool IsMarkupSpace(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= 32;
}

inline bool IsMarkupNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':';
}

template <typename Char>
Char* SkipMarkupSpace(Char* p) {
    while (IsMarkupSpace(*p)) ++p;
    return p;
}

template <typename Char>
Char* SkipMarkupName(Char* p) {
    while (IsMarkupNameChar(*p)) ++p;
    return p;
}

}  // namespace SkinUI
