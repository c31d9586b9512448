#include "JsonParse.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace {

struct DepthLimit : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthLimit> {
    int depth = 0;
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
    rapidjson::ParseResult measured =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream, limit);
    if (measured.IsError()) return measured;
    // The reader takes a zero byte for the end of the text, whatever the length says: anything but
    // white space after the document, a zero byte included, makes the text no document.
    for (size_t at = stream.Tell(); at < length; ++at) {
        const char c = text[at];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return rapidjson::ParseResult(rapidjson::kParseErrorDocumentRootNotSingular, at);
    }
    document.Parse<rapidjson::kParseIterativeFlag>(text, length);
    return rapidjson::ParseResult(document.GetParseError(), document.GetErrorOffset());
}
