// LIDC annotation XML for the tests, built from its parts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "jsem/NumberText.hpp"

namespace lidc_test {

using Points = std::vector<std::pair<int, int>>;

// Writes one edgeMap per point, in the order given, and inclusion is fixed to TRUE. The UID goes
// in unescaped, so it must hold no XML markup characters.
inline std::string roi(double z, const std::string& sop, const Points& points) {
    std::string s = "<roi><imageZposition>" + jsem::numberText(z) + "</imageZposition><imageSOP_UID>" + sop +
                    "</imageSOP_UID><inclusion>TRUE</inclusion>";
    for (const auto& [x, y] : points)
        s += "<edgeMap><xCoord>" + std::to_string(x) + "</xCoord><yCoord>" + std::to_string(y) +
             "</yCoord></edgeMap>";
    return s + "</roi>";
}

// Takes ready-made XML for both parts. Empty characteristics leave the element out altogether
// instead of writing an empty one, so a reader meets a nodule that was given no ratings.
inline std::string nodule(const std::string& rois, const std::string& characteristics = "") {
    return "<unblindedReadNodule><noduleID>n</noduleID>" + characteristics + rois + "</unblindedReadNodule>";
}

// The points become locus elements directly under nonNodule, with no roi between; one position and
// one UID serve them all.
inline std::string nonNodule(double z, const std::string& sop, const Points& loci) {
    std::string s = "<nonNodule><nonNoduleID>x</nonNoduleID><imageZposition>" + jsem::numberText(z) +
                    "</imageZposition><imageSOP_UID>" + sop + "</imageSOP_UID>";
    for (const auto& [x, y] : loci)
        s += "<locus><xCoord>" + std::to_string(x) + "</xCoord><yCoord>" + std::to_string(y) +
             "</yCoord></locus>";
    return s + "</nonNodule>";
}

inline std::string session(const std::string& body) {
    return "<readingSession><servicingRadiologistID>r</servicingRadiologistID>" + body + "</readingSession>";
}

// The elements sit in a default namespace. With no sessions the text is still well-formed XML,
// which tells an empty reading from a parse failure.
inline std::string document(const std::string& sessions) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LidcReadMessage xmlns=\"http://www.nih.gov\">"
           "<ResponseHeader><Version>1.8</Version></ResponseHeader>" +
           sessions + "</LidcReadMessage>\n";
}

} // namespace lidc_test
