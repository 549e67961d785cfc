// The info window: a tool window of one viewer showing its image's name,
// size and depth and the comment stored in the image, and adding text to
// the viewer's comment buffer. Both texts are computed when it opens.
#pragma once

#include <QPointer>

#include <memory>
#include <string>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

class QPlainTextEdit;
class QPushButton;

namespace zupkg::tk::lumo {

class ZuLumoFrame;

class InfoHandler : public fund::sframe::ZuSimpleFrame {
public:
    // A failure reading the image's comment is raised; no window is left.
    static InfoHandler* create(const std::string& imageName, ZuLumoFrame* lmf,
                               std::shared_ptr<std::string> comments);
    InfoHandler(const std::string& imageName, ZuLumoFrame* lmf, std::shared_ptr<std::string> comments);

    // Six lines: the absolute and the given name, the three sizes and the depth.
    static std::string toHeaderString(const std::string& imageName, const ZuLumoFrame& lmf);
    // The comment of the first mapped image found walking down the views
    // from the viewer's image; "" when there is none.
    static std::string toCommentString(const ZuLumoFrame& lmf);

    void actionPerformed(QObject* source) override;
    void closeFrame() override;

    QPlainTextEdit* headTA = nullptr;
    QPlainTextEdit* commentTA = nullptr;
    QPushButton* addCmtBtn = nullptr;
    std::string imageName;
    std::shared_ptr<std::string> comments;

protected:
    void addListeners() override;

private:
    QPointer<ZuLumoFrame> lmf_;
};

} // namespace zupkg::tk::lumo
