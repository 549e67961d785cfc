// PNG decoding over libspng, behind the platform's image codecs.
#pragma once

#include <string_view>

#include "codec/ImageCodec.hpp"

namespace codec {

// Whether the bytes start with the PNG signature.
bool isPng(std::string_view bytes);

// The PNG picture of the bytes into the sink; damaged or truncated data
// raises jsem::CorruptStream ("PNG: " and what is wrong), before any storage is asked for when the header
// is already wrong.
void decodePng(std::string_view bytes, RgbaSink& sink);

} // namespace codec
