#pragma once
// Bytes and limits of the project document's XML form that the writer fixes: the declaration,
// the entities of its escaping and the nesting bound under which a written document can be
// read back by the fix-up pass.

#include <cstddef>

namespace XmlConstants {

// The declaration start is written as fixed bytes; the writer closes it itself.
inline constexpr char kDeclarationStart[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"";
inline constexpr char kStandaloneEnd[] = " standalone=\"yes\"?>";
inline constexpr char kDoctypeOpen[] = "?>\n<!DOCTYPE ";
inline constexpr char kDoctypeSystem[] = " SYSTEM \"";
inline constexpr char kDtdSuffix[] = ".dtd\">";

inline constexpr char kEntityQuote[] = "&quot;";
inline constexpr char kEntityLess[] = "&lt;";
inline constexpr char kEntityGreater[] = "&gt;";
inline constexpr char kEntityAmpersand[] = "&amp;";
// Only the fix-up re-print writes it (as its base printer does); the formatter leaves ' as it is.
inline constexpr char kEntityApostrophe[] = "&apos;";
// Attribute-value normalisation turns a literal TAB, LF or CR into a space on reading, so
// they travel as character references.
inline constexpr char kReferenceTab[] = "&#9;";
inline constexpr char kReferenceLineFeed[] = "&#10;";
inline constexpr char kReferenceCarriageReturn[] = "&#13;";

// Folded text breaks at the first whitespace once a line holds this many characters.
inline constexpr std::size_t kTextFoldColumn = 80;

// Deepest nesting the formatter writes (the root counts as level 1). The fix-up pass re-reads
// the file with tinyxml2, which refuses elements nested deeper than 98 levels; a deeper tree
// fails the write instead of producing a file that cannot be read back.
inline constexpr std::size_t kMaxElementDepth = 98;

// Largest precision honoured for doubles; more digits than this carry no information.
inline constexpr int kMaxDoublePrecision = 40;

inline constexpr char kIndexOutOfRange[] = "invalid vector subscript";

} // namespace XmlConstants
