/*
 * Parses JSON in two iterative passes. A reader pass only counts nesting; the DOM pass then reads
 * the same text when the depth stayed within kMaxJsonDepth.
 */
#include "JsonParse.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace {

struct DepthLimit : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthLimit> {
    int depth = 0;
    // Opening a 65th level returns false, which stops the reader with an error.
    bool StartObject() { return ++depth <= kMaxJsonDepth; }
    bool EndObject(rapidjson::SizeType) { return --depth, true; }
    bool StartArray() { return ++depth <= kMaxJsonDepth; }
    bool EndArray(rapidjson::SizeType) { return --depth, true; }
};

}  // namespace

rapidjson::ParseResult ParseJsonLimited(const char* text, size_t length, rapidjson::Document& document) {
    // A first pass only measures the depth, so a hostile document never reaches the DOM.
    rapidjson::MemoryStream stream(text, length);
    rapidjson::Reader reader;
    DepthLimit limit;
    rapidjson::ParseResult measured = reader.Parse<rapidjson::kParseIterativeFlag>(stream, limit);
    // Syntax errors are reported by this pass too, before any DOM is built.
    if (measured.IsError()) return measured;
    document.Parse<rapidjson::kParseIterativeFlag>(text, length);
    return rapidjson::ParseResult(document.GetParseError(), document.GetErrorOffset());
}
