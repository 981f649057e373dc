/*
 * Loads the written project XML into a tinyxml2 document, edits it in memory and prints it to a
 * string before any file is written. Each number goes through convertPair, which parses with
 * readDouble and stores with setDoubleAttribute, so neither direction depends on the locale.
 * XMLTabIndentPrinter then walks the document and controls indentation and attribute escaping.
 * Failures leave through fail, which carries the reason to the caller.
 */
#include "project/ProjectXmlFixUp.h"

#include "project/xml/XmlConstants.h"

#include "platform/foundation/XVString.h"

#include <tinyxml2.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Velmora::Oravex::Data {

namespace {

// Overrides only the two printer hooks that matter here, element opening and indentation; text,
// comments and closing tags stay with the base class.
class XMLTabIndentPrinter : public tinyxml2::XMLPrinter {
public:
    // A null file makes the base printer collect its output in memory, where CStr finds it
    // afterwards.
    XMLTabIndentPrinter() : tinyxml2::XMLPrinter(nullptr, false, 0) {}

    // As the base printer, except that a tab, line feed or carriage return in an attribute
    // value is written as a character reference: written as it is, a conforming reader would
    // turn it into a space, and the value (a path, a name) would come back changed.
    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override
    {
        // The root element's parent is the document, for which ToElement gives null, so the root
        // is opened in non-compact mode.
        const tinyxml2::XMLElement* parent = element.Parent() != nullptr ? element.Parent()->ToElement() : nullptr;
        OpenElement(element.Name(), parent != nullptr ? CompactMode(*parent) : false);
        for (; attribute != nullptr; attribute = attribute->Next()) {
            // Attributes are written raw instead of through PushAttribute, which would escape the
            // value again by its own rules.
            Putc(' ');
            Write(attribute->Name());
            Write("=\"");
            writeAttributeValue(attribute->Value());
            Putc('"');
        }
        // True tells the visitor to go on into the element's children.
        return true;
    }

protected:
    void PrintSpace(int depth) override
    {
        for (int i = 0; i < depth; ++i)
            Print("\t");
    }

private:
    // Copies stretches of ordinary characters in one piece and breaks only where a reference is
    // needed. `run` marks the first character not yet written. For a&b it writes a, then the
    // ampersand's reference, and the last Write adds b.
    void writeAttributeValue(const char* value)
    {
        const char* run = value;
        for (const char* p = value; *p != '\0'; ++p) {
            const char* reference = nullptr;
            switch (*p) {
                case '&':
                    reference = XmlConstants::kEntityAmpersand;
                    break;
                case '<':
                    reference = XmlConstants::kEntityLess;
                    break;
                case '>':
                    reference = XmlConstants::kEntityGreater;
                    break;
                case '"':
                    reference = XmlConstants::kEntityQuote;
                    break;
                case '\'':
                    reference = XmlConstants::kEntityApostrophe;
                    break;
                case '\t':
                    reference = XmlConstants::kReferenceTab;
                    break;
                case '\n':
                    reference = XmlConstants::kReferenceLineFeed;
                    break;
                case '\r':
                    reference = XmlConstants::kReferenceCarriageReturn;
                    break;
                default:
                    // Continues the for loop, so an ordinary character just lengthens the current
                    // run.
                    continue;
            }
            Write(run, static_cast<std::size_t>(p - run));
            Write(reference);
            run = p + 1;
        }
        // Writes what follows the last reference, or the whole value when nothing needed one.
        Write(run);
    }
};

// The attribute's value as a double, read without the process locale; false when it is not
// a number as a whole.
bool readDouble(const tinyxml2::XMLElement* element, const char* name, double& value)
{
    const tinyxml2::XMLAttribute* attribute = element->FindAttribute(name);
    if (attribute == nullptr)
        return false;
    const char* text = attribute->Value();
    const char* end = text + std::char_traits<char>::length(text);
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped first.
    while (text < end && (*text == ' ' || *text == '\t'))
        ++text;
    if (text < end && *text == '+')
        ++text;
    const auto result = std::from_chars(text, end, value);
    // Requiring the end of the text refuses trailing characters: "1.5" is read, "1.5 m" is not.
    return result.ec == std::errc() && result.ptr == end;
}

// Leaves `source` as it is and sets `added` from it. A missing or unreadable source counts as 0,
// so the added attribute is present either way. "0.5" becomes "5.00000000000000000000e-01".
void convertPair(tinyxml2::XMLElement* element, const char* source, const char* added)
{
    double value = 0.0;
    if (!readDouble(element, source, value))
        value = 0.0;
    setDoubleAttribute(element, added, value);
}

// Returns false so that a caller can set the reason and leave in one statement; a null `reason` is
// allowed.
bool fail(std::wstring* reason, const std::wstring& text)
{
    if (reason != nullptr)
        *reason = text;
    return false;
}

} // namespace

void setDoubleAttribute(tinyxml2::XMLElement* element, const char* name, double value)
{
    if (element == nullptr)
        return;
    char buffer[128];
    // One byte is held back because to_chars writes no terminator. The longest finite value takes
    // 28 characters (sign, digit, point, 20 decimals, e, sign, three exponent digits), so the
    // buffer is ample.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::scientific, 20);
    *result.ptr = '\0';
    element->SetAttribute(name, buffer);
}

void fixUpCoordinateAttributes(tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return;
    convertPair(element, "X", "x");
    convertPair(element, "Y", "y");
    convertPair(element, "Z", "z");
}

bool fixUpProjectXml(const std::wstring& xmlPath, std::wstring* reason)
{
    const std::string narrow = Foundation::XVString(xmlPath).getString();
    // Entities are decoded on reading and white space in text is kept, so text values pass through
    // the rewrite unchanged.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    {
        std::FILE* file = std::fopen(narrow.c_str(), "rb");
        if (file == nullptr)
            return fail(reason, L"the project XML could not be opened for reading");
        const tinyxml2::XMLError loaded = document.LoadFile(file);
        // Closed before the result is tested, so both outcomes release the file and the later
        // rename does not meet our own open handle.
        std::fclose(file);
        if (loaded != tinyxml2::XML_SUCCESS)
            return fail(reason, L"the project XML could not be read back: " +
                                    Foundation::XVString(document.ErrorStr()).getWString());
    }

    // Each level is optional: a part that is absent is passed over, and the document is still
    // printed again.
    if (tinyxml2::XMLElement* root = document.FirstChildElement("Velmora")) {
        if (tinyxml2::XMLElement* nodes = root->FirstChildElement("Nodes"))
            for (tinyxml2::XMLElement* node = nodes->FirstChildElement(); node != nullptr;
                 node = node->NextSiblingElement())
                if (tinyxml2::XMLElement* color = node->FirstChildElement("Color")) {
                    convertPair(color, "R", "r");
                    convertPair(color, "G", "g");
                    convertPair(color, "B", "b");
                }
        if (tinyxml2::XMLElement* views = root->FirstChildElement("ViewStates"))
            for (tinyxml2::XMLElement* view = views->FirstChildElement(); view != nullptr;
                 view = view->NextSiblingElement())
                if (tinyxml2::XMLElement* camera = view->FirstChildElement("Camera")) {
                    // FirstChildElement gives null for a missing child, which
                    // fixUpCoordinateAttributes accepts.
                    fixUpCoordinateAttributes(camera->FirstChildElement("Eye"));
                    fixUpCoordinateAttributes(camera->FirstChildElement("Center"));
                    fixUpCoordinateAttributes(camera->FirstChildElement("Up"));
                }
    }

    XMLTabIndentPrinter printer;
    document.Accept(&printer);
    const char* text = printer.CStr();
    // CStrSize counts the terminating null, which must not end up in the file.
    const std::size_t size = printer.CStrSize() > 0 ? static_cast<std::size_t>(printer.CStrSize() - 1) : 0;

    // Printed beside the file first, so a failed write never leaves a partial document.
    const std::string temporary = narrow + ".fixup";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr)
        return fail(reason, L"the re-printed project XML could not be created");
    const bool written = std::fwrite(text, 1, size, out) == size;
    // Closed on its own line so that it happens even after a short write, and so that a late flush
    // error is noticed.
    const bool closed = std::fclose(out) == 0;
    std::error_code ec;
    if (!written || !closed) {
        // The error code form does not throw, and its result is ignored because the write failure
        // is what gets reported.
        std::filesystem::remove(temporary, ec);
        return fail(reason, L"the re-printed project XML could not be written (disk full?)");
    }
    // Replaces the existing XML in one step; both names lie in the same folder.
    std::filesystem::rename(temporary, narrow, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return fail(reason, L"the re-printed project XML could not replace the written one");
    }
    return true;
}

} // namespace Velmora::Oravex::Data
