// The viewer's front door: a command line names images, named raw volumes
// or cameras, each opened in a viewer window; with none, one window on a
// default image. Hosts call main on a start-up thread of their own while
// the GUI thread runs the event loop (windows are built there).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::tk::lumo {

// Where the default image comes from; it must give a PNM image.
class ZuResourceFileReader {
public:
    virtual ~ZuResourceFileReader() = default;
    virtual std::shared_ptr<fund::voxels::ZuVoxels> readResourceFile() = 0;
};

// Start-up properties the host defines (none by default).
using SystemProperties = std::map<std::string, std::string>;

class ZuMain {
public:
    ZuMain() = default;
    // Bad option values fail (number format, index) before any window and
    // before the help; the help options print the help to standard error
    // and end the process with status 0; an unreadable image fails with
    // earlier windows kept.
    static void main(const std::vector<std::string>& args, ZuResourceFileReader* reader,
                     const SystemProperties& properties = {});
};

} // namespace zupkg::tk::lumo
