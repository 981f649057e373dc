#pragma once
// The XML section of an E57 file as a tree of typed nodes, built with Xerces-C SAX2. Every
// element carries a "type" attribute naming one of the eight node kinds; attributes that the
// format defines are parsed and checked when the tree is built, element values only when they
// are asked for (a prototype's values carry no meaning). Built once by Reader; read-only after.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Oravex::E57 {

enum class NodeType { Structure, Vector, CompressedVector, Integer, ScaledInteger, Float, String, Blob };

const char* nodeTypeName(NodeType type);

struct XmlNode {
    NodeType type = NodeType::Structure;
    std::string name; // qualified element name (prefix included)
    std::string text; // character data (values of Integer, ScaledInteger, Float and String)

    // Integer and ScaledInteger: raw bounds. Float: precision and bounds.
    int64_t minimum = INT64_MIN;
    int64_t maximum = INT64_MAX;
    double scale = 1.0;
    double offset = 0.0;
    bool singlePrecision = false;
    double floatMinimum = 0.0;
    double floatMaximum = 0.0;

    // CompressedVector and Blob (offsets are physical).
    uint64_t fileOffset = 0;
    uint64_t recordCount = 0; // CompressedVector
    uint64_t length = 0;      // Blob

    std::vector<std::unique_ptr<XmlNode>> children;

    // Child of a Structure by qualified name; null when absent.
    const XmlNode* child(std::string_view childName) const;
    bool isNumeric() const
    {
        return type == NodeType::Integer || type == NodeType::ScaledInteger || type == NodeType::Float;
    }

    // Values; they throw E57Exception on a wrong node type, bad text or a value out of bounds.
    int64_t integerValue() const; // Integer; ScaledInteger gives its raw value
    double numberValue() const;   // Integer, ScaledInteger (scaled) or Float
    const std::string& stringValue() const;
};

// Parses the XML text; throws E57Exception when it is not well-formed or not an E57 tree
// (root e57Root in the E57 namespace, known node types, valid attributes).
std::unique_ptr<XmlNode> parseE57Xml(const uint8_t* xml, size_t length);

// Locale-independent number parsing of XML text (surrounding whitespace allowed, empty = 0).
bool parseInt64(std::string_view text, int64_t& value);
bool parseDouble(std::string_view text, double& value);

} // namespace Velmora::Oravex::E57
