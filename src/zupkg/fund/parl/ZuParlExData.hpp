// One extra-data record of a PARL header: a record number and its bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace zupkg::fund::parl {

class ZuParlHdr;

class ZuParlExData final {
public:
    // Number 0 and no data.
    ZuParlExData() = default;

    int32_t getId() const { return _id; }
    void setId(int32_t id) { _id = id; }
    // The stored bytes themselves, padding included.
    std::vector<uint8_t>& getData() { return _data; }
    const std::vector<uint8_t>& getData() const { return _data; }
    // Stores the bytes followed by 1 to 4 NULs, so that the length is the
    // next multiple of 4 strictly above theirs (8 bytes are stored as 12).
    void setData(const std::vector<uint8_t>& bytes);

private:
    friend class ZuParlHdr;

    int32_t _id = 0;
    std::vector<uint8_t> _data;
};

} // namespace zupkg::fund::parl
