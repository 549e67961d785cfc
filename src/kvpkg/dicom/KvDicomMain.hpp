// The DICOM tool's command line: walks a folder tree and writes one gzipped
// MI volume per folder of slices into the working directory, named after the
// head name, the series counter and the Series Instance UID. With the head
// name "LIDC" it also gathers the LIDC annotations into "noduleXml.csv".
#pragma once

#include <string>
#include <vector>

#include "kvpkg/dicom/KvDicomMI.hpp"

namespace kvpkg::dicom {

class KvDicomMain {
public:
    // args[0] the root folder, args[1] the head name. Fewer arguments fail
    // with an argument failure; failures inside the walk are reported on
    // standard error and the walk goes on.
    static void main(const std::vector<std::string>& args);
    // Walks one folder: sub-folders in ascending path order before the
    // first ".dcm" file, whose folder is then converted once. A path that
    // cannot be examined is reported and skipped, and a folder that leads
    // back to one the walk is inside (a link loop) is not followed.
    static void FolderCheck(const std::string& dir);

    static inline std::unique_ptr<KvDicomMI> ndicom;

private:
    // The folders the walk is inside, outermost first.
    struct Ancestors;
    // The walk of one folder; failures reach the caller.
    static void walk(const std::string& dir, int level, Ancestors& ancestors);
    static void FolderCheck(const std::string& dir, Ancestors& ancestors);
};

} // namespace kvpkg::dicom
