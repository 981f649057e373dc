#pragma once
// The pass that runs between writing the project XML and packing it: it reads the file back
// with tinyxml2, adds lower-case copies of the colour attributes of scan nodes and of the
// camera coordinates of saved views (exponent form, 20 decimals), and prints the document
// over the file with one TAB per nesting level. Called once per save by ProjectFileWriter on
// the caller's thread; it keeps no state.

#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace Velmora::Oravex::Data {

// True when the file was read whole and rewritten. The new text goes to a temporary file
// beside the XML and is renamed over it, so on false the file is exactly as it was.
bool fixUpProjectXml(const std::wstring& xmlPath, std::wstring* reason = nullptr);

// Adds "x", "y" and "z" beside "X", "Y" and "Z" of the element; null does nothing.
void fixUpCoordinateAttributes(tinyxml2::XMLElement* element);
// Sets the attribute to the value in "%.20e" form (locale-independent), creating it if missing.
void setDoubleAttribute(tinyxml2::XMLElement* element, const char* name, double value);

} // namespace Velmora::Oravex::Data
