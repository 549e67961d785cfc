#include "kvpkg/dicom/KvDicomMain.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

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

// A folder's identity, so that a link leading back to a folder the walk is
// already inside is seen as the loop it is.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

// What the walk needs to know of one path: whether it is a folder (links
// followed) and which one, or why it cannot be told (errno).
struct Entry {
    int error = 0;
    bool folder = false;
    FolderId id{};
};

Entry examine(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {errno};
    return {0, S_ISDIR(st.st_mode), {st.st_dev, st.st_ino}};
}
} // namespace

struct KvDicomMain::Ancestors {
    // Starts at the root of a walk; a root that cannot be examined fails at
    // its listing.
    explicit Ancestors(const std::string& root) {
        if (const Entry entry = examine(root); entry.error == 0) folders.emplace_back(entry.id, root);
    }
    std::vector<std::pair<FolderId, std::string>> folders;
};

void KvDicomMain::walk(const std::string& dir, int level, Ancestors& ancestors) {
    std::vector<std::string> paths = util::KvListupFilename::getName(dir);
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        // The first two levels catch each path's failure and go on with the
        // next path; deeper ones end their folder's walk on a failure.
        try {
            const Entry entry = examine(path);
            if (entry.error != 0) {
                line((path + ": cannot be examined (" + std::strerror(entry.error) + "), skipped").c_str());
                continue;
            }
            if (entry.folder) {
                const auto loop = std::find_if(ancestors.folders.begin(), ancestors.folders.end(),
                                               [&](const auto& a) { return a.first == entry.id; });
                if (loop != ancestors.folders.end()) {
                    line((path + ": leads back to the folder " + loop->second + ", not followed").c_str());
                    continue;
                }
                ancestors.folders.emplace_back(entry.id, path);
                struct Leave {
                    Ancestors& a;
                    ~Leave() { a.folders.pop_back(); }
                } leave{ancestors};
                if (level < 2)
                    walk(path, level + 1, ancestors);
                else
                    FolderCheck(path, ancestors);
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

void KvDicomMain::FolderCheck(const std::string& dir, Ancestors& ancestors) {
    try {
        walk(dir, 2, ancestors);
    } catch (const jsem::Failure& failure) {
        zupkg::fund::debug::ZuDebug::printReport(failure);
    }
}

void KvDicomMain::FolderCheck(const std::string& dir) {
    Ancestors ancestors(dir);
    FolderCheck(dir, ancestors);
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
    Ancestors ancestors(args[0]);
    try {
        walk(args[0], 0, ancestors);
    } catch (const jsem::Failure& failure) {
        zupkg::fund::debug::ZuDebug::printReport(failure);
    }
    line("end");
}

} // namespace kvpkg::dicom
