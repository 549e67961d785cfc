// The clipboard content of a copied image: the image itself, offered in the
// one image flavour. Qt may ask for the data from its own thread, so the
// accessors lock the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <QImage>
#include <QMimeData>

#include "jsem/Failure.hpp"

namespace zupkg::fund::pixels {

// Asked for a flavour the content does not have; the message is the flavour.
class UnsupportedFlavorException : public jsem::FailureOf<UnsupportedFlavorException, jsem::Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.pixels.UnsupportedFlavorException";
};

class _ImageSelection : public QMimeData {
public:
    // A data flavour is a MIME type.
    using DataFlavor = std::string;
    // Qt's image flavour.
    static const DataFlavor imageFlavor;

    explicit _ImageSelection(QImage image);

    // The image for the image flavour; UnsupportedFlavorException otherwise.
    QImage getTransferData(const DataFlavor& flavor);
    // The one-element flavour list itself.
    const std::vector<DataFlavor>& getTransferDataFlavors();
    bool isDataFlavorSupported(const DataFlavor& flavor) const;

    // What Qt asks of the content.
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    mutable std::mutex lock;
    QImage image;
    std::vector<DataFlavor> flavor;
};

} // namespace zupkg::fund::pixels
