/*
 * Offers one QImage under a single MIME type, both through its own flavour methods and through the
 * overrides that Qt calls. Both routes rest on isDataFlavorSupported.
 */
#include "zupkg/fund/pixels/_ImageSelection.hpp"

namespace zupkg::fund::pixels {

const _ImageSelection::DataFlavor _ImageSelection::imageFlavor = "application/x-qt-image";

_ImageSelection::_ImageSelection(QImage image) : image(std::move(image)), flavor{imageFlavor} {}

QImage _ImageSelection::getTransferData(const DataFlavor& f) {
    std::lock_guard<std::mutex> guard(lock);
    if (!isDataFlavorSupported(f)) throw UnsupportedFlavorException(f);
    return image;
}

const std::vector<_ImageSelection::DataFlavor>& _ImageSelection::getTransferDataFlavors() {
    std::lock_guard<std::mutex> guard(lock);
    return flavor;
}

// Takes no lock: getTransferData and retrieveData call it while holding the mutex, which is not
// recursive, and it reads nothing but a constant.
bool _ImageSelection::isDataFlavorSupported(const DataFlavor& f) const {
    return f == imageFlavor;
}

QStringList _ImageSelection::formats() const {
    return {QString::fromStdString(imageFlavor)};
}

bool _ImageSelection::hasFormat(const QString& mimeType) const {
    return isDataFlavorSupported(mimeType.toStdString());
}

QVariant _ImageSelection::retrieveData(const QString& mimeType, QMetaType) const {
    std::lock_guard<std::mutex> guard(lock);
    // Qt expects an empty QVariant for an unsupported type, so this path does not throw as
    // getTransferData does.
    if (!isDataFlavorSupported(mimeType.toStdString())) return {};
    return QVariant(image);
}

} // namespace zupkg::fund::pixels
