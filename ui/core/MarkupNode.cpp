/*
 * Gives a lightweight handle onto one element of a parsed CMarkup: an owner pointer plus an index
 * into the owner's element table. Navigation builds new handles from the parent, next and child
 * indices stored in each XMLELEMENT, and treats a zero index as no element. Names, values and
 * attribute texts are pointers into the owner's parsed text buffer, so they are good only while
 * the owner holds that document. Attribute positions are found on the first attribute query by
 * scanning the element's text, then cached per handle in m_aAttributes, with m_nAttributes at -1
 * until then.
 */
#include <cstring>

#include "CodePage.h"
#include "Markup.h"
#include "MarkupText.h"

namespace SkinUI {

// An owner of null makes the node invalid, and -1 attributes marks the cache as not yet built.
CMarkupNode::CMarkupNode() : m_iPos(0), m_nAttributes(-1), m_pOwner(nullptr) {}

CMarkupNode::CMarkupNode(CMarkup* owner, int pos) : m_iPos(pos), m_nAttributes(-1), m_pOwner(owner) {}

// Only the owner is checked here, so a node with an owner but a stale index still counts as valid
// while its accessors return null.
bool CMarkupNode::IsValid() const { return m_pOwner != nullptr; }

// Null for an invalid node, or one whose markup no longer holds a document with this element.
const XMLELEMENT* CMarkupNode::_Element() const {
    // Index 0 is refused because zero links mean "none"; with m_nElements 5, only positions 1 to 4
    // are accepted.
    if (!m_pOwner || !m_pOwner->m_pElements || m_iPos <= 0 || static_cast<ULONG>(m_iPos) >= m_pOwner->m_nElements)
        return nullptr;
    return &m_pOwner->m_pElements[m_iPos];
}

// No checks: callers pass offsets taken from an element that _Element has already returned.
const char* CMarkupNode::_Text(ULONG offset) const { return m_pOwner->m_pstrXML + offset; }

CMarkupNode CMarkupNode::GetParent() const {
    const XMLELEMENT* element = _Element();
    if (!element || element->parent == 0) return CMarkupNode();
    return CMarkupNode(m_pOwner, element->parent);
}

CMarkupNode CMarkupNode::GetSibling() const {
    const XMLELEMENT* element = _Element();
    if (!element || element->next == 0) return CMarkupNode();
    return CMarkupNode(m_pOwner, element->next);
}

CMarkupNode CMarkupNode::GetChild() const {
    const XMLELEMENT* element = _Element();
    if (!element || element->child == 0) return CMarkupNode();
    return CMarkupNode(m_pOwner, element->child);
}

// Linear walk over the children with a case-sensitive comparison; with duplicate names the first
// child wins.
CMarkupNode CMarkupNode::GetChild(const char* name) const {
    if (!name) return CMarkupNode();
    for (CMarkupNode child = GetChild(); child.IsValid(); child = child.GetSibling()) {
        if (strcmp(child.GetName(), name) == 0) return child;
    }
    return CMarkupNode();
}

bool CMarkupNode::HasSiblings() const {
    const XMLELEMENT* element = _Element();
    return element && element->next != 0;
}

bool CMarkupNode::HasChildren() const {
    const XMLELEMENT* element = _Element();
    return element && element->child != 0;
}

const char* CMarkupNode::GetName() const {
    const XMLELEMENT* element = _Element();
    return element ? _Text(element->start) : nullptr;
}

const char* CMarkupNode::GetValue() const {
    const XMLELEMENT* element = _Element();
    return element ? _Text(element->data) : nullptr;
}

bool CMarkupNode::HasAttributes() const { return GetAttributeCount() > 0; }

// Reuses the copying lookup with an empty buffer, so the result is simply whether a matching name
// was found.
bool CMarkupNode::HasAttribute(const char* name) const { return GetAttributeValue(name, nullptr, 0); }

int CMarkupNode::GetAttributeCount() const {
    if (!_Element()) return 0;
    // The scan runs once per handle; later calls read the cached count.
    if (m_nAttributes < 0) _MapAttributes();
    return m_nAttributes;
}

const char* CMarkupNode::GetAttributeName(int index) const {
    if (!_Element()) return nullptr;
    // Returns "" for a bad index but null for a bad element, so callers can tell the two apart.
    if (index < 0 || index >= GetAttributeCount()) return "";
    return _Text(m_aAttributes[index].name);
}

const char* CMarkupNode::GetAttributeValue(int index) const {
    if (!_Element()) return nullptr;
    if (index < 0 || index >= GetAttributeCount()) return "";
    return _Text(m_aAttributes[index].value);
}

const char* CMarkupNode::GetAttributeValue(const char* name) const {
    if (!_Element()) return nullptr;
    if (name) {
        for (int i = 0; i < GetAttributeCount(); ++i) {
            // Case-sensitive; with duplicate attribute names the first one wins.
            if (strcmp(_Text(m_aAttributes[i].name), name) == 0) return _Text(m_aAttributes[i].value);
        }
    }
    return "";
}

bool CMarkupNode::GetAttributeValue(int index, char* value, SIZE_T cchMax) const {
    if (!_Element() || index < 0 || index >= GetAttributeCount()) return false;
    CopyWholeChars(value, cchMax, _Text(m_aAttributes[index].value));
    return true;
}

bool CMarkupNode::GetAttributeValue(const char* name, char* value, SIZE_T cchMax) const {
    if (!_Element() || !name) return false;
    for (int i = 0; i < GetAttributeCount(); ++i) {
        if (strcmp(_Text(m_aAttributes[i].name), name) == 0) return GetAttributeValue(i, value, cchMax);
    }
    return false;
}

// After parsing, an element's name and attributes are zero-terminated runs between its name
// offset and its data offset: name, then per attribute its name and its value (just after the
// opening quote), separated by whitespace, "=" and the terminators written over quotes. A value
// shortened by entities is followed by padding spaces before its closing quote's terminator.
void CMarkupNode::_MapAttributes() const {
    // Set to zero before anything else, so an early return still leaves the cache built with
    // whatever was found.
    m_nAttributes = 0;
    const XMLELEMENT* element = _Element();
    if (!element) return;
    const char* text = m_pOwner->m_pstrXML;
    const char* end = text + element->data;
    const char* pos = text + element->start;
    // Skips the element name and its terminator to reach the first attribute.
    pos += strlen(pos) + 1;
    // Attributes beyond MAX_XML_ATTRIBUTES are not mapped.
    while (m_nAttributes < MAX_XML_ATTRIBUTES) {
        const char* lastTerminator = nullptr;
        // Remembers the last terminator passed, because an empty attribute name can only be
        // located through it.
        while (pos < end && (*pos == '\0' || IsMarkupSpace(*pos))) {
            if (*pos == '\0') lastTerminator = pos;
            ++pos;
        }
        // Running into the data offset or a '>' means that no attributes remain.
        if (pos >= end || *pos == '>') return;
        const char* name;
        if (*pos == '"') {
            // A name left empty: its terminator was written where the "=" stood.
            if (!lastTerminator) return;
            // The name points at that terminator, so it reads as an empty string.
            name = lastTerminator;
        } else {
            name = pos;
            pos += strlen(pos) + 1;
            while (pos < end && (IsMarkupSpace(*pos) || *pos == '=')) ++pos;
            // A name that is not followed by a quoted value ends the mapping.
            if (pos >= end || *pos != '"') return;
        }
        const char* value = pos + 1;
        m_aAttributes[m_nAttributes].name = static_cast<ULONG>(name - text);
        m_aAttributes[m_nAttributes].value = static_cast<ULONG>(value - text);
        ++m_nAttributes;
        // Scanning resumes after the value's terminator; any padding spaces are skipped by the
        // whitespace loop.
        pos = value + strlen(value) + 1;
    }
}

}  // namespace SkinUI
