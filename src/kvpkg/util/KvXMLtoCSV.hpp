// The LIDC annotation converter: reads the reader-annotation XML of one CT
// series (one "readingSession" per radiologist, with nodule and non-nodule
// readings) and turns every reading into a row of "noduleXml.csv", grouping
// the readings of one lesion under one nodule number by testing whether
// their centres fall into each other's outlines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvpkg::util {

class KvXMLtoCSV {
public:
    static constexpr const char* FILE_NAME = "noduleXml.csv";

    struct Point {
        int32_t x = 0;
        int32_t y = 0;
    };

    struct Region {
        std::vector<Point> p;
        int32_t z = 0;
        // z is the region's slice and the point lies within the region's
        // points of its row.
        bool contains(const Point& point, int32_t z) const;
    };

    struct CharacterData {
        int32_t subtlety = -1, internalStructure = -1, calcification = -1, sphericity = -1, margin = -1,
                lobulation = -1, spiculation = -1, texture = -1, malignancy = -1;
        CharacterData() = default;
        CharacterData(int32_t calcification, int32_t internalStructure, int32_t lobulation,
                      int32_t malignancy, int32_t margin, int32_t sphericity, int32_t spiculation,
                      int32_t subtlety, int32_t texture);
        void setCharacterData(int32_t calcification, int32_t internalStructure, int32_t lobulation,
                              int32_t malignancy, int32_t margin, int32_t sphericity, int32_t spiculation,
                              int32_t subtlety, int32_t texture);
    };

    struct CancerData {
        std::vector<Region> roi;
        std::string name;
        std::string SOP_UID;
        int32_t uid = 0;
        int32_t radio = 0;
        int32_t judge = 0;
        int32_t roisize = 0;
        CharacterData character;
        Point center;
        int32_t cz = 0;
        int32_t nodulenum = 0;

        // Within 2 pixels and 1 slice of the centre, or inside an outline.
        bool contains(const Point& point, int32_t z) const;
        // Appends the record's row, each value followed by ",", then a line end.
        void writeFile(std::string& out) const;
    };

    explicit KvXMLtoCSV(std::string fid) : fid(std::move(fid)) {}

    // Reads the file into cdlist; map takes |slice position| to a slice
    // index. A failure is reported on standard error and leaves the records
    // made before it.
    void ReadXML(const std::string& xmlPath, const std::string& name, const std::map<double, int32_t>& map);
    // Creates or replaces the table with its header line.
    static void writeFileStart();
    // Appends the rows of cdlist to the table (creating it when missing).
    void writeFile() const;
    // The header line without its line end.
    static std::string headerLine();
    // The centre of an outline (the mean, truncated toward zero).
    static Point CalcCenter(const std::vector<Point>& points);

    const std::string fid;
    std::vector<CancerData> cdlist;
};

} // namespace kvpkg::util
