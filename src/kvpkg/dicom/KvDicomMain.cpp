#include "kvpkg/dicom/KvDicomMain.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "jsem/Failure.hpp"
#include "kvpkg/util/KvListupFilename.hpp"
#include "kvpkg/util/KvXMLtoCSV.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

namespace kvpkg::dicom {

namespace {
void line(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

// Converts dir and writes its volume; a conversion without image fails.
void convertFolder(const std::string& dir) {
    auto image = KvDicomMain::ndicom->readDicom(dir);
    if (!image) throw jsem::NullReference("no image was made of " + dir);
    image->writeGZippedVoxels(KvDicomMain::ndicom->outname + ".mi.gz");
    image.reset();
}
} // namespace

void KvDicomMain::walk(const std::string& dir, int level) {
    std::vector<std::string> paths = util::KvListupFilename::getName(dir);
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        // The first two levels catch each path's failure and go on with the
        // next path; deeper ones end their folder's walk on a failure.
        try {
            if (std::filesystem::is_directory(path)) {
                if (level < 2)
                    walk(path, level + 1);
                else
                    FolderCheck(path);
                continue;
            }
            if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".dcm") == 0) {
                // One attempt per folder, whatever its outcome: the folder's
                // remaining paths are not visited.
                try {
                    convertFolder(dir);
                } catch (const jsem::Failure& failure) {
                    zupkg::fund::debug::ZuDebug::printReport(failure);
                }
                return;
            }
        } catch (const jsem::Failure& failure) {
            if (level >= 2) throw;
            zupkg::fund::debug::ZuDebug::printReport(failure);
        }
    }
}

void KvDicomMain::FolderCheck(const std::string& dir) {
    try {
        walk(dir, 2);
    } catch (const jsem::Failure& failure) {
        zupkg::fund::debug::ZuDebug::printReport(failure);
    }
}

void KvDicomMain::main(const std::vector<std::string>& args) {
    line("read");
    if (args.size() < 2) throw jsem::IndexError("usage: kvdicom rootFolder headName");
    ndicom = std::make_unique<KvDicomMI>(args[1]);
    if (args[1] == "LIDC") {
        line("LIDC");
        ndicom->LIDC = true;
        util::KvXMLtoCSV::writeFileStart();
    }
    try {
        walk(args[0], 0);
    } catch (const jsem::Failure& failure) {
        zupkg::fund::debug::ZuDebug::printReport(failure);
    }
    line("end");
}

} // namespace kvpkg::dicom
