// Shared by the markup tests: a parsed tree written out as one line.
#pragma once
#include <string>

#include "core/Markup.h"

namespace markuptest {

// Name(child,child(...)) with [attr=value ...] after names that have attributes.
inline std::string Describe(const SkinUI::CMarkupNode& node) {
    std::string out = node.GetName();
    if (node.HasAttributes()) {
        out += "[";
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
            if (i) out += " ";
            out += std::string(node.GetAttributeName(i)) + "=" + node.GetAttributeValue(i);
        }
        out += "]";
    }
    if (node.HasChildren()) {
        out += "(";
        for (SkinUI::CMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
            out += Describe(child);
            if (child.HasSiblings()) out += ",";
        }
        out += ")";
    }
    return out;
}

inline std::string ErrorMessage(const SkinUI::CMarkup& markup) {
    char text[SkinUI::CMarkup::ERROR_MESSAGE_SIZE];
    markup.GetLastErrorMessage(text, sizeof(text));
    return text;
}

inline std::string ErrorLocation(const SkinUI::CMarkup& markup) {
    char text[SkinUI::CMarkup::ERROR_LOCATION_SIZE];
    markup.GetLastErrorLocation(text, sizeof(text));
    return text;
}

}  // namespace markuptest
