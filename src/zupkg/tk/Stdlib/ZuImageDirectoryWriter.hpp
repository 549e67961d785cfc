// An empty class, kept for callers that name it: the image-directory output
// itself is ZuLib::writeVoxelsIntoDirectory and its converting forms.
#pragma once

namespace zupkg::tk::Stdlib {

class ZuImageDirectoryWriter {
public:
    ZuImageDirectoryWriter() = default;
};

} // namespace zupkg::tk::Stdlib
