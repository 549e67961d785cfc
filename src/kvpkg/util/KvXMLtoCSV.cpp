/*
 * Turns the annotation XML of one series into rows of a shared CSV table. ReadXML collects the
 * matching elements below each session, builds a record per reading and gives it a nodule number
 * by comparing it with the records already made, so document order decides the numbering. The
 * finished records replace cdlist, which writeFile then appends to the table. writeFileStart
 * empties the table, so it belongs before the first writeFile; after that, ReadXML and writeFile
 * alternate, one pair per document. Failures of type jsem::Failure are reported inside these
 * methods and do not reach the caller.
 */
#include "kvpkg/util/KvXMLtoCSV.hpp"

#include <fcntl.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

namespace kvpkg::util {

namespace {

// Visits the element descendants of e in document order until visit returns
// false. The walk follows the tree's own parent links instead of recursing,
// so a document nested as deep as it likes cannot exhaust the call stack.
template <class Visit> void forEachElementBelow(const pugi::xml_node& e, Visit&& visit) {
    pugi::xml_node n = e.first_child();
    while (n) {
        const bool element = n.type() == pugi::node_element;
        if (element && !visit(n)) return;
        // Only elements are descended into. Text nodes are stepped over by the sibling search
        // below.
        if (element && n.first_child()) {
            n = n.first_child();
            continue;
        }
        // Climbs until a node has a next sibling or the walk is back at e. The test against e
        // comes first, so siblings of e itself are never entered.
        while (n != e && !n.next_sibling())
            n = n.parent();
        if (n == e) return;
        n = n.next_sibling();
    }
}

// Every descendant of e with the tag name, in document order.
std::vector<pugi::xml_node> elementsNamed(const pugi::xml_node& e, const char* name) {
    // The handles do not own their nodes: they stay usable only while the pugi document is alive.
    std::vector<pugi::xml_node> out;
    forEachElementBelow(e, [&](const pugi::xml_node& n) {
        if (std::strcmp(n.name(), name) == 0) out.push_back(n);
        return true;
    });
    return out;
}

// The value of the first child of the first descendant with the name.
std::string textUnder(const pugi::xml_node& e, const char* name) {
    pugi::xml_node found;
    forEachElementBelow(e, [&](const pugi::xml_node& n) {
        if (std::strcmp(n.name(), name) != 0) return true;
        found = n;
        return false;
    });
    if (!found) throw jsem::NullReference(std::string("a missing element: ") + name);
    // With pugi's default parsing, comments and whitespace-only text make no nodes, so an element
    // holding just blanks counts as empty here and raises.
    const pugi::xml_node child = found.first_child();
    if (!child) throw jsem::NullReference(std::string("an empty element: ") + name);
    return child.value();
}

int32_t intOf(const std::string& text) {
    return jsem::parseIntOrThrow(text);
}

// An absent element yields -1, the same "not given" value CharacterData starts with, whereas an
// element that is present but empty raises. When several match, the first in document order
// counts.
int32_t readValue(const std::vector<pugi::xml_node>& list) {
    if (list.empty()) return -1;
    const pugi::xml_node child = list.front().first_child();
    if (!child) throw jsem::NullReference(std::string("an empty element: ") + list.front().name());
    return intOf(child.value());
}

KvXMLtoCSV::Point ReadPoint(const pugi::xml_node& e) {
    return {intOf(textUnder(e, "xCoord")), intOf(textUnder(e, "yCoord"))};
}

// The sign is dropped before the lookup, so "-125.5" is searched as 125.5 and the map's keys must
// be absolute positions. The match is exact, with no tolerance: a key that differs in its last
// digit is not found and raises.
int32_t sliceIndex(const std::map<double, int32_t>& map, const std::string& zText) {
    const double z = std::fabs(jsem::parseDoubleOrThrow(zText));
    const auto it = map.find(z);
    if (it == map.end()) throw jsem::NullReference("no slice at the position " + zText);
    return it->second;
}

// Appends to the table, creating it when missing.
void appendToTable(const std::string& text, bool replace) {
    // Replacing truncates the table; otherwise O_APPEND puts each write at the current end of the
    // file. The name is relative, so the table lies in the working directory.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_APPEND);
    const int fd = ::open(KvXMLtoCSV::FILE_NAME, flags, 0666);
    if (fd < 0)
        throw jsem::FileNotFound(std::string(KvXMLtoCSV::FILE_NAME) + " (" + std::strerror(errno) + ")");
    jsem::FdOutputStream out(fd, true, KvXMLtoCSV::FILE_NAME);
    // A write or close that fails raises, so no row is lost in silence.
    out.write(text.data(), text.size());
    out.close();
}

} // namespace

KvXMLtoCSV::CharacterData::CharacterData(int32_t calcification_, int32_t internalStructure_,
                                         int32_t lobulation_, int32_t malignancy_, int32_t margin_,
                                         int32_t sphericity_, int32_t spiculation_, int32_t subtlety_,
                                         int32_t texture_) {
    setCharacterData(calcification_, internalStructure_, lobulation_, malignancy_, margin_, sphericity_,
                     spiculation_, subtlety_, texture_);
}

// The parameters run alphabetically, unlike the fields and the CSV columns. All nine are int32_t,
// so a swapped pair would compile unnoticed.
void KvXMLtoCSV::CharacterData::setCharacterData(int32_t calcification_, int32_t internalStructure_,
                                                 int32_t lobulation_, int32_t malignancy_, int32_t margin_,
                                                 int32_t sphericity_, int32_t spiculation_, int32_t subtlety_,
                                                 int32_t texture_) {
    calcification = calcification_;
    internalStructure = internalStructure_;
    lobulation = lobulation_;
    malignancy = malignancy_;
    margin = margin_;
    sphericity = sphericity_;
    spiculation = spiculation_;
    subtlety = subtlety_;
    texture = texture_;
}

bool KvXMLtoCSV::Region::contains(const Point& point, int32_t zz) const {
    if (zz != z) return false;
    // Starting with lo above hi makes a row without points of the region answer false. Otherwise
    // the whole span counts: points at x 12 and 30 in a row contain x 20, even if the outline is
    // hollow there.
    int32_t lo = 1000, hi = 0;
    for (const Point& q : p) {
        if (q.y != point.y) continue;
        lo = std::min(lo, q.x);
        hi = std::max(hi, q.x);
    }
    return lo <= point.x && point.x <= hi;
}

bool KvXMLtoCSV::CancerData::contains(const Point& point, int32_t z) const {
    // A centre at (100, 80) on slice 5 accepts x 98 to 102, y 78 to 82 and slices 4 to 6. This
    // lets tiny readings match although their outlines span hardly any pixels.
    if (std::abs(cz - z) <= 1 && std::abs(point.x - center.x) <= 2 && std::abs(point.y - center.y) <= 2)
        return true;
    return std::any_of(roi.begin(), roi.end(), [&](const Region& r) { return r.contains(point, z); });
}

// The order of the values up to roisize must match headerLine. After it come x, y, z triples for
// every point, so rows differ in length and the triples have no headings of their own.
void KvXMLtoCSV::CancerData::writeFile(std::string& out) const {
    const auto put = [&](const std::string& v) { out += v + ","; };
    const auto num = [&](int32_t v) { put(std::to_string(v)); };
    put(name);
    num(center.x);
    num(center.y);
    num(cz);
    put(SOP_UID);
    num(uid);
    num(nodulenum);
    num(radio);
    num(judge);
    for (int32_t v : {character.subtlety, character.internalStructure, character.calcification,
                      character.sphericity, character.margin, character.lobulation, character.spiculation,
                      character.texture, character.malignancy})
        num(v);
    num(roisize);
    for (const Region& r : roi)
        for (const Point& q : r.p) {
            num(q.x);
            num(q.y);
            num(r.z);
        }
    out += "\n";
}

// The sums are 64-bit so that many points cannot overflow them. For (1,1), (2,2) and (2,3) they
// are 5 and 6, giving (1, 2). An empty list raises instead of dividing by zero.
KvXMLtoCSV::Point KvXMLtoCSV::CalcCenter(const std::vector<Point>& points) {
    if (points.size() == 1) return points.front();
    const auto n = static_cast<int64_t>(points.size());
    if (n == 0) throw jsem::ArithmeticError("/ by zero");
    int64_t sx = 0, sy = 0;
    for (const Point& q : points) {
        sx += q.x;
        sy += q.y;
    }
    return {static_cast<int32_t>(sx / n), static_cast<int32_t>(sy / n)};
}

void KvXMLtoCSV::ReadXML(const std::string& xmlPath, const std::string& name,
                         const std::map<double, int32_t>& map) {
    // Declared outside the try block so that records completed before a failure survive it and
    // still reach cdlist.
    std::vector<CancerData> list;
    try {
        pugi::xml_document doc;
        // No document type is processed and no entity fetched.
        const pugi::xml_parse_result parsed = doc.load_file(xmlPath.c_str(), pugi::parse_default);
        if (!parsed) throw jsem::IOError(xmlPath + ": " + parsed.description());
        const pugi::xml_node root = doc.document_element();
        // C is the next unused nodule number and B the running record number. Both start at 0 for
        // every document, so they are unique only together with the name.
        int32_t C = 0, B = 0;
        const auto sessions = elementsNamed(root, "readingSession");
        for (size_t i = 0; i < sessions.size(); ++i) {
            for (const pugi::xml_node& nodule : elementsNamed(sessions[i], "unblindedReadNodule")) {
                CharacterData character;
                // Without this element the ratings all stay -1; if there are several, the last one
                // overwrites the others.
                for (const pugi::xml_node& c : elementsNamed(nodule, "characteristics"))
                    character.setCharacterData(
                        readValue(elementsNamed(c, "calcification")),
                        readValue(elementsNamed(c, "internalStructure")),
                        readValue(elementsNamed(c, "lobulation")), readValue(elementsNamed(c, "malignancy")),
                        readValue(elementsNamed(c, "margin")), readValue(elementsNamed(c, "sphericity")),
                        readValue(elementsNamed(c, "spiculation")), readValue(elementsNamed(c, "subtlety")),
                        readValue(elementsNamed(c, "texture")));
                std::vector<Region> regions;
                std::string sop;
                int32_t points = 0;
                for (const pugi::xml_node& roi : elementsNamed(nodule, "roi")) {
                    Region r;
                    r.z = sliceIndex(map, textUnder(roi, "imageZposition"));
                    sop = textUnder(roi, "imageSOP_UID");
                    for (const pugi::xml_node& edge : elementsNamed(roi, "edgeMap"))
                        r.p.push_back(ReadPoint(edge));
                    // Counts the points of all outlines together: outlines of 40, 52 and 38 points
                    // give 130, which becomes roisize.
                    points += static_cast<int32_t>(r.p.size());
                    regions.push_back(std::move(r));
                }
                // Guards the front() below. Raising here ends the reading of the whole document,
                // not just of this nodule.
                if (regions.empty()) throw jsem::NullReference("a nodule reading without any roi");
                // The outline with the most points supplies centre and slice; on a tie the earlier
                // one stays. The pointer refers into regions, which therefore must not change
                // while it is in use.
                const Region* main = &regions.front();
                for (const Region& r : regions)
                    if (r.p.size() > main->p.size()) main = &r;
                const Point centre = CalcCenter(main->p);
                const int32_t cz = main->z;
                int32_t number = -1;
                for (const CancerData& e : list) {
                    // Tested both ways, because a small outline may miss the centre of a large
                    // one. With an earlier centre at (100, 100) and a new one at (110, 100) on the
                    // same slice, a small earlier outline fails the first test, but a new outline
                    // spanning x 95 to 125 in row 100 passes the second.
                    const bool theirs = e.contains(centre, cz) ||
                                        std::any_of(regions.begin(), regions.end(), [&](const Region& r) {
                                            return r.contains(e.center, e.cz);
                                        });
                    if (theirs) {
                        // The first matching record decides, even if later ones match too. Records
                        // of the same session are compared as well.
                        number = e.nodulenum;
                        break;
                    }
                }
                // Numbers start at 0, so -1 can stand for "no match".
                if (number < 0) number = C++;
                list.push_back(CancerData{regions, name, sop, B, static_cast<int32_t>(i), 1, points,
                                          character, centre, cz, number});
                ++B;
            }
            for (const pugi::xml_node& non : elementsNamed(sessions[i], "nonNodule")) {
                const std::string sop = textUnder(non, "imageSOP_UID");
                Region r;
                r.z = sliceIndex(map, textUnder(non, "imageZposition"));
                for (const pugi::xml_node& locus : elementsNamed(non, "locus"))
                    r.p.push_back(ReadPoint(locus));
                const Point centre = CalcCenter(r.p);
                int32_t number = -1;
                // Here only the earlier records are asked whether they contain the new centre; the
                // reverse test made for nodules is left out.
                for (const CancerData& e : list)
                    if (e.contains(centre, r.z)) {
                        number = e.nodulenum;
                        break;
                    }
                if (number < 0) number = C++;
                const int32_t z = r.z;
                // The ratings stay at -1 and judge is 0, which tells these rows from nodule rows,
                // where it is 1.
                list.push_back(CancerData{{std::move(r)},
                                          name,
                                          sop,
                                          B,
                                          static_cast<int32_t>(i),
                                          0,
                                          1,
                                          CharacterData(),
                                          centre,
                                          z,
                                          number});
                ++B;
            }
        }
    } catch (const jsem::Failure& failure) {
        zupkg::fund::debug::ZuDebug::printReport(failure);
    }
    // Replaces the records of an earlier call, so those must have been written out before the next
    // document is read.
    cdlist = std::move(list);
}

// Must list its columns in the order in which CancerData::writeFile puts the values. The last
// heading, roi, stands over the point count.
std::string KvXMLtoCSV::headerLine() {
    return std::string("id,x,y,z,SOP_UID,No,nodule_id,radiologist_id,judge_dr,") +
           "subtlety,internalStructure,calcification,sphericity,margin,lobulation,spiculation,texture,"
           "malignancy," +
           "roi,";
}

void KvXMLtoCSV::writeFileStart() {
    try {
        appendToTable(headerLine() + "\n", true);
    } catch (const jsem::Failure& failure) {
        zupkg::fund::debug::ZuDebug::printReport(failure);
    }
}

// cdlist is left as it is, so a second call appends the same rows again.
void KvXMLtoCSV::writeFile() const {
    std::string rows;
    for (const CancerData& c : cdlist)
        c.writeFile(rows);
    try {
        appendToTable(rows, false);
    } catch (const jsem::Failure& failure) {
        zupkg::fund::debug::ZuDebug::printReport(failure);
    }
}

} // namespace kvpkg::util
