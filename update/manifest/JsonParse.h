// JSON from outside (server answers, channel texts) parsed without trusting its shape.
#pragma once
#include <cstddef>

#include <rapidjson/document.h>

// Deeper nesting than this is a parse error: no document we read needs it, and code that walks a
// document never has to think about depth.
constexpr int kMaxJsonDepth = 64;

// Parses text into document without recursion on the stack; the document is all length bytes, so
// anything after it but white space is an error. The result tells what failed and where; on failure
// the document is not to be used.
rapidjson::ParseResult ParseJsonLimited(const char* text, size_t length, rapidjson::Document& document);
