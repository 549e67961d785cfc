// The viewer window: one slice of a volume with its name and the pointed
// value above it (the print panel), the display area in the centre and the
// control panel (slice, contrast and ROI bars, hidden at first) below it.
//
// Every viewer window joins the process-wide list lumoFrames when made; its
// number is its position there and is never reused, so titles stay unique.
// Synchronised windows step slices, uncrop and magnify together. Closing the
// last window ends the process with status 0.
//
// The window is itself a voxel and pixel image forwarding to its display
// area; writes go through the area's value setter. Operations that would
// re-image the window (make, read, write) are refused.
//
// Windows live on the GUI thread: make them through create(), which runs the
// construction there from any thread. Failures of events and commands go to
// the debug convention and never cross the toolkit's event loop.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zupkg/fund/bbox/ZuBBox2i.hpp"
#include "zupkg/fund/fcsv2/ZuFCsv.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/fund/sframe/ZuGroupedFrame.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/fund/winv/ZuWindowVoxels.hpp"
#include "zupkg/tk/lumo/LMController.hpp"

namespace zupkg::fund::debug {
class ZuTextAreaFrame;
}

namespace zupkg::fund::pixels {
class ZuMemoryPixelBufferm;
}

namespace zupkg::tk::lumo {

class MaskProducer;
class AGifSaver;
class MaskOverlayer;
class MaskProducerWindow;
class SpecifiedZSaver;
class Thresholder;
class ValueEditor;

// One mark of the table: a new mark is all zeros with no type.
struct LMMark {
    int32_t x = 0, y = 0, z = 0, color = 0, size = 0;
    std::optional<std::string> type;
};

// Tool windows of the viewer (listed values, grey range, crop box, image
// information, pixel descriptions, size and cursor).
class ValueExtractor;
class MinMaxValueSetter;
class Cropper;
class InfoHandler;
class PixelDescriptor;
class Resizer;
class CursorSetter;

using fund::bbox::ZuBBox2i;
using fund::winv::ZuRange;
using fund::winv::ZuVoxelArea;

class ZuLumoFrame : public fund::sframe::ZuGroupedFrame<ZuLumoFrame>, public fund::winv::ZuWindowVoxels {
public:
    using Depth = fund::voxels::ZuConstVoxels::Depth;
    using Volume = std::shared_ptr<fund::voxels::ZuVoxels>;
    // A title of none gives "LMn"; an empty one "LMn: ".
    using Title = std::optional<std::string>;
    // (first, second) arrays of the constructor: none, or at least two values.
    using Pair = std::optional<std::vector<int32_t>>;

    static constexpr int32_t CAMERA_NUMBER = 5;
    static constexpr const char* EDIT_MODE_ENV_STRING = "ZULUMO_EDIT_ON";
    // The revision of the viewer window's source, shown by the help's version section.
    static constexpr const char* rcsId = "$Id: ZuLumoFrame.cpp,v 1.2 2026/12/28 00:00:00 $";

    // The list of every viewer window ever made in the process.
    static const std::shared_ptr<fund::oline3::ZuObjLine>& lumoFrames();
    // The window of a list position, none for a closed one.
    static ZuLumoFrame* lumoFrameAt(int32_t index);

    // The constructors' forms, each run on the GUI thread whatever thread
    // calls; a failure of the construction is raised to the caller.
    static ZuLumoFrame* create(Volume v, Title title = std::string(), bool synchronize = false);
    static ZuLumoFrame* create(Volume v, Title title, Pair windowSize, Pair windowPosition, bool synchronize);
    // The full form over a new display area of v (its default value
    // setter), the area made on the GUI thread with the window.
    // measuredRange, when given, is the image's own range, just measured
    // (by the read that brought the image in): it takes the place of the
    // scan a window without valueRange makes.
    static ZuLumoFrame* create(Volume v, Title title, ZuRange valueRange, Pair windowSize,
                               Pair windowPosition, bool synchronize, bool printPanelOn,
                               ZuRange measuredRange = nullptr);
    // valueRange is kept, not copied; none computes it from the image. The
    // area must have been made on the GUI thread; the window takes it.
    static ZuLumoFrame* create(std::unique_ptr<ZuVoxelArea> area, Title title, ZuRange valueRange,
                               Pair windowSize, Pair windowPosition, bool synchronize, bool printPanelOn);

    // The full set-up; on the GUI thread only (see create). A range, size or
    // position array of fewer than two values fails before anything is made.
    ZuLumoFrame(std::unique_ptr<ZuVoxelArea> area, Title title, ZuRange valueRange, Pair windowSize,
                Pair windowPosition, bool synchronize, bool printPanelOn);
    ~ZuLumoFrame() override;

    static bool isEditMode();
    static void setEditMode(bool on);
    // The help section on edit mode while it is on, otherwise "".
    static std::string toEditModeString();

    // The number in the title: the position in lumoFrames at construction.
    int32_t indexLM() const { return indexLM_; }
    // Sets the flag and returns the previous one; the sync labels follow.
    bool setSynchronization(bool on);
    // A rotated or mirrored copy (ZuLib::transformation codes) in a new window.
    ZuLumoFrame* transformLMWindow(int32_t mode, Title title);

    // The slice of this window, or of every synchronised one, with print
    // panel and refresh.
    void fixZ(int32_t z) override;
    void flush();
    void flush(const ZuBBox2i& box);
    // Rewrites the print panel and the control panel's labels.
    void printValue();
    // Sizes the area (negative: one screen pixel a voxel), bounded by the
    // screen when keepOnScreen, then packs and shows the window.
    void setVisibility(int32_t width, int32_t height, bool keepOnScreen);
    using ZuGroupedFrame::setVisibility;
    // Scales the area of this window, or of every synchronised one.
    void magnifyVoxelArea(double factor);
    // The clip box becomes the whole slice, or box; then the slice is refreshed.
    void uncropLocal();
    void uncropLocal(std::shared_ptr<ZuBBox2i> box);
    // Re-centres the area's clip box on (x, y), keeping it inside the slice.
    static void moveROI(ZuVoxelArea& area, int32_t x, int32_t y);
    // Grows the box by d on every side when it stays inside image; a negative
    // d shrinks it, possibly into a reversed box.
    static void dilationClipBox(ZuBBox2i& box, int32_t d, const fund::voxels::ZuConstVoxels& image);
    // A one-slice copy of the clip box's region of the current slice.
    std::shared_ptr<fund::mi::ZuMappedImage> cropSlice(Depth depth) const;

    // The control panel's scrollbars and commands; source is the control.
    void adjustmentValueChanged(QObject* source);
    void actionPerformed(QObject* source) override;
    // The band selector's choice: grey restores the saved setter, a colour
    // band switches to a colour-normalising setter over the colour bars.
    void selectBand(const std::string& label);
    // Mirrors every contrast bar within its band's range, then redraws.
    void inverse();
    // The ROI command: the clip box, ROI-bar wide, centred on the last click.
    void regionOfInterest();
    void uncrop();
    // Closes every open tool window, then leaves the window list and is
    // disposed; the last open window ends the process instead.
    void closeFrame() override;
    // Closes every open tool window of this viewer through its own close.
    void closeToolWindows();

    // The marks table shared by every window (none until a CSV is opened).
    static std::shared_ptr<fund::fcsv2::ZuFCsv>& markShare();
    // The mark table's (field name, description) pairs and its names.
    static const std::array<const char*, 14> FCSV_MARK;
    static constexpr const char* FCSV_MARK_ID = "id";
    static constexpr const char* FCSV_MARK_X = "x";
    static constexpr const char* FCSV_MARK_Y = "y";
    static constexpr const char* FCSV_MARK_Z = "z";
    static constexpr const char* FCSV_MARK_COLOR = "mark_color";
    static constexpr const char* FCSV_MARK_TYPE = "mark_type";
    static constexpr const char* FCSV_MARK_SIZE = "mark_size";
    static constexpr const char* FCSV_MARK_TYPE_CROSS = "cross";
    static constexpr const char* FCSV_MARK_TYPE_CIRCLE = "circle";
    // For each pair: a tab, the name, a tab, the description, a line end.
    static std::string toFCSVMARKString();
    // Whether a row's id belongs to an image name: either, backslashes as
    // "_", is a pattern found in the other. A bad pattern fails.
    static bool markRowMatches(const std::string& id, const std::string& imageName);
    // This window's marks from the shared table; a row whose id is empty or
    // no pattern is skipped with a report, as is the rest of a row whose
    // cell cannot be read (the mark keeps what was read).
    std::vector<LMMark> extractLMMark() const;
    // The marks, built on the first refresh with marks on.
    std::optional<std::vector<LMMark>> mark;
    // This image's rows of the shared table (one-way match), for the
    // feature vectors; built once, from the table of that moment.
    void setLocalFCsv();
    std::shared_ptr<fund::fcsv2::ZuFCsv> markLocal;
    // With marks on, a text window per row marked at the clicked pixel of
    // the current slice; no table read yet is an I/O failure.
    std::vector<fund::debug::ZuTextAreaFrame*> printFeatureVectorOfMarkPoint();
    // The viewer's message for a name no image reader accepts, as stored
    // (the Japanese sentence in ISO-2022-JP).
    static const std::string NOT_FOUND_MESSAGE;
    // Opens directory + FSEP + name as the marks table, a named raw volume,
    // a camera or video, or any image, in a new window; this window is
    // never changed. Failures are reported, never raised.
    void openFile(const std::string& directory, const std::string& name) override;
    // Writes the colours shown in the clip box of the current slice, in the
    // format the name selects; failures are reported.
    void saveFile(const std::string& directory, const std::string& name) override;
    // Writes the stored values of the clip box, every slice.
    void save2File(const std::string& directory, const std::string& name);
    // The clip box ordered and cut to the slice; an empty one is an
    // InvalidArgument failure naming the box.
    ZuBBox2i savedBox() const;

    // The image interfaces (forwarded to the area).
    ZuVoxelArea* getVoxelArea() const override { return varea; }
    // The area, or a null failure naming what was asked of a cleared window.
    ZuVoxelArea& displayArea(const char* what) const { return area(what); }
    // The image's depth (the widget's colour depth is not meant).
    Depth depth() const override { return ZuWindowVoxels::depth(); }
    double getDoubleValue(int32_t x, int32_t y, int32_t z) const override;
    double getDoubleValue(int32_t x, int32_t y) const override;
    void setDoubleValue(int32_t x, int32_t y, int32_t z, double d) override;
    void setDoubleValue(int32_t x, int32_t y, double d) override;
    int32_t maxLimitValue() const override;
    int32_t minLimitValue() const override;
    // The display area itself, not the image inside it.
    fund::voxels::ZuBufferHandle getBuffer() const override;
    std::shared_ptr<fund::winv::ZuValueSetter> getValueSetter() const;
    std::shared_ptr<fund::winv::ZuValueSetter> setValueSetter(std::shared_ptr<fund::winv::ZuValueSetter> vs);
    // Clears the area and drops it.
    void clear() override;
    QSize getBodySize() const override;
    void setBodySize(QSize size) override;

    // The window's own lock (re-entrant), shared so that a playback thread
    // can keep it past the window's life.
    std::recursive_mutex& lock() const { return *lock_; }
    const std::shared_ptr<std::recursive_mutex>& lockHandle() const { return lock_; }

    // Texts shown, for tests and tools.
    std::string nameText() const { return inprint->text().toStdString(); }
    std::string valueText() const { return pvprint->text().toStdString(); }
    bool nameShown() const { return !inprint->isHidden() && !printPanel->isHidden(); }
    bool valueShown() const { return !pvprint->isHidden() && !printPanel->isHidden(); }
    void relayoutPrintPanel();

    // State used by the menus, pointer handlers and tool windows.
    QWidget* printPanel = nullptr;
    QLabel* inprint = nullptr;
    int32_t imageNamePrintingType = 0;
    QLabel* pvprint = nullptr;
    int32_t pixelValuePrintingType = 0;
    ZuVoxelArea* varea = nullptr;
    LMController* contrl = nullptr;
    int32_t mousePressedX = 0, mousePressedY = 0, mouseReleasedX = 0, mouseReleasedY = 0;
    int32_t mouseEnteredX = 0, mouseEnteredY = 0, mouseClickedX = 0, mouseClickedY = 0;
    int32_t mouseExitedX = 0, mouseExitedY = 0, mouseDraggedX = 0, mouseDraggedY = 0;
    int32_t mouseMovedX = 0, mouseMovedY = 0;
    bool contrlOn = false;
    int32_t pseudoDisplayingType = 0;
    bool markOn = false;
    QAction* markMI = nullptr;
    std::string imageName;
    int32_t previousMousePressedX = 0, previousMousePressedY = 0, previousMousePressedZ = 0;
    // The fixed cursor {x, y, z}, none when not set.
    std::optional<std::array<int32_t, 3>> cursorOnPosition;
    ZuRange valueRange;
    std::shared_ptr<MaskProducer> maskp;
    // Setters saved before the first pseudo-colour and colour-normalised display.
    std::shared_ptr<fund::winv::ZuValueSetter> savedPseudoSetter;
    std::shared_ptr<fund::winv::ZuValueSetter> savedColorSetter;
    std::shared_ptr<std::string> comments = std::make_shared<std::string>();

    // ---- Operation script ----
    using ImageProcessorWindow = fund::sframe::ZuSimpleFrame*;
    // This window's script window, made on first demand and brought to the
    // front afterwards; it clears imagep when it closes.
    ImageProcessorWindow showImageProcessor();
    QPointer<fund::sframe::ZuSimpleFrame> imagep;
    // ---- end of operation script ----

    // --- tool windows: listed values, grey range, crop box, information,
    // pixel descriptions, size and cursor ---
    // At most one of each per viewer; each clears its field when it closes.
    QPointer<ValueExtractor> vextract;
    QPointer<MinMaxValueSetter> mmvsetter;
    QPointer<Cropper> croper;
    QPointer<InfoHandler> infoh;
    QPointer<PixelDescriptor> pdesc;
    QPointer<Resizer> resizer;
    QPointer<CursorSetter> cursors;
    // The openers of the menu items: the first call makes the window, a later
    // one restores and raises the open window. A failure of the construction
    // is raised and leaves the field empty.
    void openValueExtractor();
    void openMinMaxValueSetter();
    void openCropper();
    void openInfoHandler();
    void openPixelDescriptor();
    void openResizer();
    void openCursorSetter();

    // --- tool windows: masks, value editor, animated-GIF saver, specified-z saver, thresholder ---
    // Each open one, none once closed (its destructor clears the field).
    MaskOverlayer* masko = nullptr;
    MaskProducerWindow* maskProducer = nullptr;
    ValueEditor* vedit = nullptr;
    AGifSaver* agifsaver = nullptr;
    Thresholder* threshold = nullptr;
    // The openers of the menu items: the open window restored and raised, or
    // a new one; a specified-z saver is new every time and not kept.
    MaskOverlayer* openMaskOverlayer();
    MaskProducerWindow* openMaskProducer();
    ValueEditor* openValueEditor();
    AGifSaver* openAGifSaver();
    SpecifiedZSaver* openSpecifiedZSaver();
    Thresholder* openThresholder();

    // --- menus, command hub, pointer and keys (ZuLumoFrameMenus.cpp, ZuLumoFramePointer.cpp) ---

    // The dialog that gives (directory with separator, name) or none after
    // Cancel; mode 0 loads, 1 saves. Tests install their own answers.
    using PathChooser = std::function<std::optional<PathPair>(const std::string& title, int32_t mode)>;
    static void setPathChooser(PathChooser chooser);
    std::optional<PathPair> choosePath(const std::string& title, int32_t mode);

    // Runs the command of a menu item or control; any other source does nothing.
    void do_actionPerformed(QObject* source);
    // Whether the item or control has a command in the hub's table.
    bool hasCommand(const QObject* source) const;

    // The pointer and key handlers, in area coordinates; button 1 left, 2
    // middle, 3 right, 0 none. Failures go to the debug convention.
    void mouseEntered(int32_t ax, int32_t ay);
    void mouseExited(int32_t ax, int32_t ay);
    void mouseMoved(int32_t ax, int32_t ay);
    void mousePressed(int32_t ax, int32_t ay);
    void mouseReleased(int32_t ax, int32_t ay);
    void mouseDragged(int32_t ax, int32_t ay, int32_t button);
    void mouseClicked(int32_t ax, int32_t ay, int32_t button, bool ctrl);
    void mouseWheelMoved(int32_t ax, int32_t ay, int32_t rotation, bool ctrl);
    void keyPressed(int32_t key, bool ctrl, const std::string& text);
    // Runs edit with the area's setter wrapped so that writes reach both the
    // volume and the screen; the setter is put back however edit ends.
    void valueEdit(const std::function<void(ZuVoxelArea&)>& edit);

    // The commands of the menus.
    void pseudoColor();
    ZuLumoFrame* convertToInteger(Depth depth, bool unsignedValues);
    ZuLumoFrame* convertDoubleToInteger(Depth depth);
    ZuLumoFrame* convertRGBToY();
    // One BMP per slice of the clip box's display colours: prefix + five digits + ".bmp".
    void saveSequentialBmp(const std::string& prefix);
    // The clip box's display colours of the current slice.
    std::shared_ptr<fund::pixels::ZuMemoryPixelBufferm> displayedPixels();
    void clipboardSave();
    ZuLumoFrame* clipboardOpen();
    // Hides the window, grabs the screen after 500 ms and opens the shot in
    // a new window once the window is shown again 500 ms later.
    void screenShot();
    void toggleControlPanel();
    // The uncrop item: this window, or every synchronised one, then the print panel.
    void uncropMenu();
    // The image name item: the name line of this window, or every synchronised one, relaid.
    void printImageName();
    // Plays camera number in a window of its own (a thread opens it); a
    // camera that cannot be opened is told in a message window.
    void openCamera(int32_t number);
    // Makes the window the listener of its area's pointer and of its keys.
    void listenToPointer();

    QAction* screenShotMI = nullptr;
    std::array<QAction*, CAMERA_NUMBER> cameraMI{};
    QAction* clipboardOpenMI = nullptr;
    QAction* save2MI = nullptr;
    QAction* saveSpecifiedZMIMI = nullptr;
    QAction* saveRawMI = nullptr;
    QAction* saveSBmpMI = nullptr;
    QAction* saveAGifMI = nullptr;
    QAction* clipboardSaveMI = nullptr;
    QAction* infoMI = nullptr;
    QAction* contrlMI = nullptr;
    QAction* syncAllMI = nullptr;
    QAction* pdescMI = nullptr;
    QAction* cropMI = nullptr;
    QAction* uncropMI = nullptr;
    QAction* resizerMI = nullptr;
    QAction* imageNamePrintMI = nullptr;
    QAction *dirXYZMI = nullptr, *dirXZYMI = nullptr, *dirYZXMI = nullptr, *dirMYZXMI = nullptr,
            *dirMXYZMI = nullptr, *dirXMYZMI = nullptr;
    QAction *rot1MI = nullptr, *rot2MI = nullptr, *rot3MI = nullptr;
    QAction* pixelValuePrintMI = nullptr;
    QAction* pseudoMI = nullptr;
    QAction* minMaxValueSetterMI = nullptr;
    QAction* inverseMI = nullptr;
    QAction* setCursorMI = nullptr;
    QAction* extractMI = nullptr;
    QAction* threshMI = nullptr;
    QAction *convertSignedToShortMI = nullptr, *convertSignedToIntMI = nullptr,
            *convertUnsignedToShortMI = nullptr, *convertUnsignedToIntMI = nullptr,
            *convertDoubleToIntMI = nullptr, *convertDoubleToShortMI = nullptr, *convertRGBToYMI = nullptr;
    QAction* masklMI = nullptr;
    QAction* imageProcessMI = nullptr;
    QAction* valueEditMI = nullptr;
    QAction* maskProduceMI = nullptr;
    // Pointer state between events: a press with no drag before its release is a click.
    bool draggedSincePress = false;
    int32_t wheelRemainder = 0;

    // --- end of menus, command hub, pointer and keys ---

protected:
    // The viewer's menu bar.
    virtual void makeMenuBar();
    void addListeners() override;
    // Draws the marks of the current slice; the first call only builds them.
    virtual void drawMarks(const ZuBBox2i& box);
    void drawMark(const LMMark& m);

private:
    // The hub's table, filled once the menu bar and the control panel exist.
    void bindCommands();
    using Command = std::function<void()>;
    std::unordered_map<const QObject*, Command> commands_;
    // The refresh of box: setter, marks, cursor.
    void display(const ZuBBox2i& box);
    // Gives the grey bars' range to the display's normaliser, if it has
    // one; true when that changes the range it drew with.
    bool applyGreyBars();
    void drawCursor();
    // drawNow false (a wheel or key step): the slice and the print panel
    // change at once, the picture once the events queued meanwhile are
    // handled, so that a burst of steps draws only its last slice.
    void fixZ(int32_t z, bool drawNow);
    void fixZOwn(int32_t z, bool drawNow);
    void redrawSoon();
    void magnifyVoxelAreaLocal(double factor);
    // Runs a handler's work; a failure goes to the debug convention.
    template <class F> static void guarded(F&& work) {
        try {
            work();
        } catch (const std::exception& e) {
            reportFailure(e);
        }
    }
    // To the debug convention; a mode that rethrows still stops here.
    static void reportFailure(const std::exception& e);
    // As guarded, and the failure is shown in the Debug Window as well: for
    // what the user asked for by hand (a file to open), whose failure the
    // debug output alone would hide from someone not watching a terminal.
    template <class F> static void guardedOnScreen(F&& work) {
        try {
            work();
        } catch (const std::exception& e) {
            showFailure(e);
            reportFailure(e);
        }
    }
    static void showFailure(const std::exception& e);

    int32_t indexLM_ = 0;
    // Handed to a normalising setter on every refresh (kept by it).
    ZuRange minMaxDisplay_ = std::make_shared<std::vector<int32_t>>(2, 0);
    std::shared_ptr<std::recursive_mutex> lock_ = std::make_shared<std::recursive_mutex>();
    QTimer* redraw_ = nullptr;
};

} // namespace zupkg::tk::lumo
