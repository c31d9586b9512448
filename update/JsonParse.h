// JSON from outside (server answers, channel texts) parsed without trusting its shape.
#pragma once
#include <cstddef>

#include <rapidjson/document.h>

// Deeper nesting than this is refused: it would only serve to exhaust the stack.
constexpr int kMaxJsonDepth = 64;

// Parses text into document without recursion, neither while parsing nor when the document is
// destroyed later (thanks to the depth limit). The result tells what failed and where; on failure
// the document is not to be used.
rapidjson::ParseResult ParseJsonLimited(const char* text, size_t length, rapidjson::Document& document);
