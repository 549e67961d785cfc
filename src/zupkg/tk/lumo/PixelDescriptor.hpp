// The pixel descriptor: a text window of one viewer that attaches free text
// to pixel positions read from a CSV table (x, y, z, a reserved cell, then
// free cells) and appends a pixel's text when the pointer reaches it.
#pragma once

#include <QPointer>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include "zupkg/fund/bbox/ZuBBox2i.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"

namespace zupkg::tk::lumo {

class ZuLumoFrame;

// A table that keeps only the rows whose (x, y) lies inside the box, ends
// included. A row whose x or y is missing or not an integer is a TypeMismatch
// naming its row.
class CsvForPD : public fund::csv2::ZuCsvImpl {
public:
    explicit CsvForPD(const fund::bbox::ZuBBox2i& bbox) : bbox(bbox) {}
    bool necessaryRow(const fund::oline3::ZuObjLine& row) override;

    fund::bbox::ZuBBox2i bbox;

private:
    int32_t rowsSeen_ = 0;
};

class PixelDescriptor : public fund::debug::ZuTextAreaFrame {
public:
    static inline const std::string DELIMITER = " ";
    static inline const std::string LSEP = "\n";
    // Slice z -> "x y" -> description.
    using Descriptions = std::map<int32_t, std::unordered_map<std::string, std::string>>;

    static PixelDescriptor* create(ZuLumoFrame* lmf, const std::string& title, const std::string& text);
    PixelDescriptor(ZuLumoFrame* lmf, const std::string& title);

    // Reads the table at path inside the viewer's clip box. A failure of the
    // read keeps the text and the previous descriptions; a row with fewer
    // than three cells or a negative z is left out and reported, naming the
    // file and row.
    void readTable(const std::string& path);
    // The File/open hook and dropped files: readTable, failures reported.
    void openFile(const std::string& directory, const std::string& name) override;
    // Appends "x y z description\n" for a described pixel other than the last one.
    void describePixel(int32_t x, int32_t y, int32_t z);
    void closeFrame() override;

    // None until a table has been read.
    std::optional<Descriptions> pdata;
    int32_t prevX = -1, prevY = -1, prevZ = -1;

private:
    QPointer<ZuLumoFrame> lmf_;
};

} // namespace zupkg::tk::lumo
