/*
 * Turns a directory of DICOM slices into one 16-bit volume that carries its header table.
 * convert() reads each file into its own KvDicom, sorts them by instance number, copies each image
 * into the plane of its rank and gathers the CSV rows in the same order. readDicom() wraps it and
 * turns a reported failure into null. getDicomTag() and getCsvValue() serve the later use:
 * fetching the table from a stored image and looking up a number in it.
 */
#include "kvpkg/dicom/KvDicomMI.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "kvpkg/dicom/KvDicom.hpp"
#include "kvpkg/util/KvListupFilename.hpp"
#include "kvpkg/util/KvXMLtoCSV.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMIElement.hpp"

namespace kvpkg::dicom {

using zupkg::fund::debug::ZuDebug;
using zupkg::fund::mi::ZuMappedImage;

namespace {
bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Plane 0 of slice (cropped to the volume's rows) into plane z of volume. Two
// 16-bit images in memory copy row by row; anything else goes voxel by voxel.
void copySlice(const zupkg::fund::voxels::ZuConstVoxels& slice, ZuMappedImage& volume, int32_t z) {
    using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;
    const int32_t xs = volume.xsize(), ys = volume.ysize();
    const auto from = slice.directVoxels();
    const auto to = volume.directVoxels();
    if (from && to && from->depth == Depth::BP16 && to->depth == Depth::BP16) {
        const auto* src = static_cast<const int16_t*>(from->data);
        // Offsets count voxels, not bytes, and are widened before multiplying: plane 8192 of 512
        // by 512 voxels starts at 2147483648, one more than int32_t holds.
        auto* dst = static_cast<int16_t*>(to->data) + int64_t(z) * to->ysize * to->rowLength;
        // Copied by row because the two images may have different row lengths, and the slice may
        // be wider than the volume.
        for (int32_t y = 0; y < ys; ++y)
            std::memcpy(dst + int64_t(y) * to->rowLength, src + int64_t(y) * from->rowLength,
                        size_t(xs) * sizeof(int16_t));
        return;
    }
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x)
            volume.setValue(x, y, z, slice.getValue(x, y, 0));
}
} // namespace

std::string KvDicomMI::decimalFormat1(int32_t n) {
    char buf[16];
    // Pads to at least three digits without cutting longer numbers: 7 gives "007" and 1234 gives
    // "1234".
    std::snprintf(buf, sizeof buf, "%03d", n);
    return buf;
}

// Makes a UID usable inside a file name: "1.2/3" becomes "1.2_3" and "1..2" becomes "1_2". Each
// replacement shortens the text, so the loop ends, and no ".." remains.
std::string KvDicomMI::safeNamePart(const std::string& uid) {
    std::string out;
    for (char c : uid) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        c == '.' || c == '-' || c == '_';
        out += ok ? c : '_';
    }
    for (size_t p; (p = out.find("..")) != std::string::npos;)
        out.replace(p, 2, "_");
    return out;
}

int KvDicomMI::dicomZComparator(const KvDicom& a, const KvDicom& b) {
    // Compares instead of subtracting, which could overflow for numbers far apart.
    return a.InstanceNumber < b.InstanceNumber ? -1 : a.InstanceNumber == b.InstanceNumber ? 0 : 1;
}

std::shared_ptr<ZuMappedImage> KvDicomMI::readDicom(const std::string& dir) {
    try {
        return convert(dir);
    } catch (const jsem::Failure& failure) {
        zupkg::fund::debug::ZuDebug::printReport(failure);
        return nullptr;
    }
}

std::shared_ptr<ZuMappedImage> KvDicomMI::convert(const std::string& dir) {
    std::vector<std::string> slices;
    std::string annotation;
    for (const std::string& name : util::KvListupFilename::getNameOnly(dir)) {
        // Tests the bare ending without a dot, in all lower or all upper case only. Of several xml
        // files the first one listed is kept.
        if (endsWith(name, "dcm") || endsWith(name, "DCM"))
            slices.push_back(name);
        else if (endsWith(name, "xml") && annotation.empty())
            annotation = dir + "/" + name;
    }
    if (slices.empty()) {
        ZuDebug::print("NameDcm.isEmpty() : DICOMファイルの拡張子は dcm などである必要があります．" +
                       ZuDebug::LSEP);
        return nullptr;
    }
    std::vector<std::unique_ptr<KvDicom>> read;
    for (const std::string& name : slices) {
        // Each reader is constructed and used before the next one, since the constructor replaces
        // the shared KvTag::nrbd. Holding it by pointer keeps its address fixed, which its pixel
        // tag depends on, while the vector grows and is sorted.
        auto d = std::make_unique<KvDicom>();
        d->readTag(dir, name);
        read.push_back(std::move(d));
    }
    // Taken before sorting, so the UID comes from the first file listed, not from the lowest
    // slice. A failed read above leaves number unchanged.
    outname = HeadName + decimalFormat1(number) + "_" + safeNamePart(read.front()->getSeriesUid());
    ++number;
    std::fprintf(stderr, "%s\n", outname.c_str());
    std::fflush(stderr);
    // Stable, so slices with equal instance numbers keep the order of the listing.
    std::stable_sort(read.begin(), read.end(),
                     [](const auto& a, const auto& b) { return dicomZComparator(*a, *b) < 0; });
    const auto first = read.front()->Getimg();
    if (!first) {
        std::fputs("aaa\n", stderr);
        throw jsem::NullReference("the slice " + read.front()->dcmname + " holds no image");
    }
    // The first slice after sorting fixes the plane size. Larger slices are cropped to it, and
    // smaller ones are refused below, before copySlice() could read past their end.
    const int32_t xs = first->xsize(), ys = first->ysize();
    auto image = std::make_shared<ZuMappedImage>(xs, ys, static_cast<int32_t>(read.size()),
                                                 zupkg::fund::voxels::ZuVoxels::Depth::BP16);
    std::map<double, int32_t> positions;
    std::string text = tagTitle;
    for (size_t i = 0; i < read.size(); ++i) {
        const KvDicom& slice = *read[i];
        const auto img = slice.Getimg();
        if (!img) throw jsem::NullReference("the slice " + slice.dcmname + " holds no image");
        if (img->xsize() < xs || img->ysize() < ys)
            throw jsem::IndexError("the slice " + slice.dcmname + " is smaller than the first");
        const auto z = static_cast<int32_t>(i);
        copySlice(*img, *image, z);
        // Maps the slice position without its sign to the plane index, so -12.5 is stored under
        // 12.5. Of slices with the same key, the last one stays.
        positions[std::fabs(slice.slicelocation)] = z;
        text += slice.dicomCsv(z);
    }
    auto table = std::make_shared<zupkg::fund::csv2::ZuCsvImpl>();
    // The whole text, commas and line breaks included, goes into a single cell.
    table->setString(0, 0, text);
    image->addElement(std::make_shared<zupkg::fund::mi::ZuMICsv>(HEADER_KEY, table));
    // Runs after the loop because the nodule reader needs the finished position map.
    if (LIDC && !annotation.empty()) {
        util::KvXMLtoCSV nodules("nodule");
        nodules.ReadXML(annotation, outname, positions);
        nodules.writeFile();
    }
    return image;
}

std::shared_ptr<zupkg::fund::csv2::ZuCsv> KvDicomMI::getDicomTag(const std::string& path) {
    ZuMappedImage image;
    auto table = std::make_shared<zupkg::fund::csv2::ZuCsvImpl>();
    // Registered under the key before readVoxels() runs. The element is then looked up again
    // instead of assuming it is still this one; the local table is returned only when no CSV
    // element is found there.
    image.addElement(std::make_shared<zupkg::fund::mi::ZuMICsv>(HEADER_KEY, table));
    image.readVoxels(path);
    const auto element = std::dynamic_pointer_cast<zupkg::fund::mi::ZuMICsv>(image.getElement(HEADER_KEY));
    return element ? element->getCsv() : table;
}

double KvDicomMI::getCsvValue(const zupkg::fund::csv2::ZuCsv& table, const std::string& groupPattern,
                              const std::string& elementPattern) {
    const auto group = jsem::Regex::compile(groupPattern), element = jsem::Regex::compile(elementPattern);
    // Starts at 1 to skip the title row. Columns 2, 3 and 7 are the group, element and first value
    // as KvDicom::dicomCsv() orders them. The first matching row decides.
    for (int32_t y = 1; y < table.ysize(); ++y) {
        const std::string g = jsem::textOf(table.get(2, y)), e = jsem::textOf(table.get(3, y));
        if (!group->matches(g) || !element->matches(e)) continue;
        const auto value = table.get(7, y);
        // A matching row without a value fails at once; later rows are not tried.
        if (!value) throw jsem::NullReference("row " + std::to_string(y) + " has no value");
        return jsem::parseDoubleOrThrow(jsem::textOf(value));
    }
    // No match gives 0.0, which a caller cannot tell from a stored zero.
    return 0.0;
}

} // namespace kvpkg::dicom
