/*
 * Runs fixUpProjectXml on small documents and compares the file it leaves behind as raw text. A
 * test writes its input into a fresh scratch folder, makes the call on that path, then reads the
 * same path back, because the function rewrites the file in place. Substring checks pin exact
 * attribute order, number format and indentation, so a change in the printer shows up here too.
 */
#include "project/ProjectXmlFixUp.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using Velmora::Oravex::Data::fixUpProjectXml;

namespace {

// Binary mode keeps carriage returns visible on platforms that translate line ends. A file that
// cannot be opened gives an empty string, just as an empty file does.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads it.
void writeAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Widens byte by byte, which is right for ASCII paths only.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace

TEST(ProjectXmlFixUp, AddsLowerCaseCopiesOnlyWhereTheRulesSay)
{
    test_support::ScratchFolder dir;
    const std::string path = dir.file("p.xml");
    writeAll(path, std::string(kDeclaration) +
                       "<Velmora Version=\"1.0\">\n"
                       "\t<Nodes>\n"
                       "\t\t<Scan><Color R=\"0.5\" G=\"abc\"/><Color R=\"7\"/></Scan>\n"
                       "\t</Nodes>\n"
                       "\t<ViewStates>\n"
                       "\t\t<ViewState><Camera><Eye X=\"1\" Y=\"2\" Z=\"3\"/><Up Z=\"1\"/></Camera>"
                       "<Camera><Eye X=\"9\"/></Camera></ViewState>\n"
                       "\t</ViewStates>\n"
                       "\t<Eye X=\"4\"/>\n"
                       "</Velmora>\n");
    ASSERT_TRUE(fixUpProjectXml(wide(path)));
    const std::string out = readAll(path);
    // The originals stay and the copies follow them: 0.5 gains twenty decimals, while the
    // non-numeric G and the absent B both give zero.
    EXPECT_NE(out.find("<Color R=\"0.5\" G=\"abc\" r=\"5.00000000000000000000e-01\" g=\"0.00000000000000000000e+00\" "
                       "b=\"0.00000000000000000000e+00\"/>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<Color R=\"7\"/>"), std::string::npos) << "only the first Color of a node";
    EXPECT_NE(out.find("<Eye X=\"1\" Y=\"2\" Z=\"3\" x=\"1.00000000000000000000e+00\" y=\"2.00000000000000000000e+00\" "
                       "z=\"3.00000000000000000000e+00\"/>"),
              std::string::npos)
        << out;
    // Only Z was given, so x and y appear as zeros without any upper-case X or Y being added.
    EXPECT_NE(out.find("<Up Z=\"1\" x=\"0.00000000000000000000e+00\" y=\"0.00000000000000000000e+00\" "
                       "z=\"1.00000000000000000000e+00\"/>"),
              std::string::npos);
    EXPECT_NE(out.find("<Eye X=\"9\"/>"), std::string::npos) << "only the first Camera of a view";
    EXPECT_NE(out.find("\n\t<Eye X=\"4\"/>\n"), std::string::npos) << "an Eye outside the views stays";
}

TEST(ProjectXmlFixUp, ReprintsWithOneTabPerLevel)
{
    test_support::ScratchFolder dir;
    const std::string path = dir.file("p.xml");
    // The input sits on one line, so tabs in the result can only come from the reprint; C lies
    // three levels below the root and gets three.
    writeAll(path, std::string(kDeclaration) + "<Velmora Version=\"1.0\"><A><B><C k=\"v\"/></B></A></Velmora>");
    ASSERT_TRUE(fixUpProjectXml(wide(path)));
    const std::string out = readAll(path);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with test.
    EXPECT_EQ(out.rfind(kDeclaration, 0), 0u) << out;
    EXPECT_NE(out.find("\n\t\t\t<C k=\"v\"/>\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(' ' + std::string("<")), std::string::npos) << "no space indentation";
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST(ProjectXmlFixUp, UnreadableDocumentLeavesTheFileUntouched)
{
    test_support::ScratchFolder dir;
    // Three ways to fail: no content, a mismatched end tag, and a root that is never closed.
    const std::vector<std::string> bad = {
        "",
        std::string(kDeclaration) + "<Velmora><Nodes></Velmora>",
        std::string(kDeclaration) + "<Velmora Version=\"1.0\">",
    };
    for (const std::string& text : bad) {
        const std::string path = dir.file("bad.xml");
        writeAll(path, text);
        std::wstring reason;
        EXPECT_FALSE(fixUpProjectXml(wide(path), &reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(readAll(path), text);
    }
    // The reason argument may be omitted, and a failed call must not create the file.
    EXPECT_FALSE(fixUpProjectXml(wide(dir.file("missing.xml"))));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.xml")));
}

TEST(ProjectXmlFixUp, TabsAndLineBreaksInAttributeValuesStayCharacterReferences)
{
    // A conforming reader turns a literal tab or line break in an attribute value into a
    // space; a path holding one would come back changed.
    test_support::ScratchFolder dir;
    const std::string path = dir.file("p.xml");
    // Parsing turns these references into real characters, so the printer has to escape them again
    // for the text to match.
    writeAll(path, std::string(kDeclaration) +
                       "<Velmora Version=\"1.0\">\n"
                       "\t<Shot path=\"/scans/a&#9;b&#10;c&#13;d.xvs\" name=\"&amp;&lt;&gt;&quot;&apos;\"/>\n"
                       "</Velmora>\n");
    ASSERT_TRUE(fixUpProjectXml(wide(path)));
    const std::string out = readAll(path);
    EXPECT_NE(out.find("\t<Shot path=\"/scans/a&#9;b&#10;c&#13;d.xvs\" name=\"&amp;&lt;&gt;&quot;&apos;\"/>\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find('\r'), std::string::npos);
}
