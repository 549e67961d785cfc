// The viewer's help text: name, synopsis, description, every menu item and
// control, marks, how-tos, known problems, and the version.
#include "zupkg/tk/lumo/HelpLMF.hpp"

#include <sstream>
#include <string_view>

#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/zupinfo/ZuPkgInfo.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {

// One entry of the components section: the item or control, its meaning.
struct Component {
    // Printed first, behind three blanks. It is display text only and is not used as a key for a
    // lookup.
    const char* name;
    // Printed after the name and " : ". Adjacent literals join into one string, so a meaning
    // spread over several source lines still comes out as one line of help.
    const char* meaning;
};

// message() walks the array from front to back without sorting, so the order here is the order the
// reader sees. The array takes its length from the list, and a new entry needs no other change.
constexpr Component kComponents[] = {
    {"open",
     "画像ファイルを開き，新しいウインドウに表示する．形式は mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, "
     "mpg, mp4, wmv, flv, ... ．動画ファイル (mpg, mp4, wmv, flv など) にはキャプチャライブラリの設定が必要"
     "（下記）．csv と fcsv のファイルはマーク表として読む．カメラの疑似ファイル "
     "zuvideo_pixels_device_?.txt を開くとカメラ ? を表示する．"},
    {"screen shot", "画面全体を取り込み，新しいウインドウに表示する．"},
    {"camera", "カメラ 0 から 4 を選び，新しいウインドウに表示する．カメラがなければその旨を表示する．"},
    {"clipboard",
     "open の clipboard はクリップボードの画像を新しいウインドウに開く．save の clipboard はクロップ領域の"
     "表示をクリップボードに置く．"},
    {"save",
     "クロップ領域を保存する．display buffer は画面に表示している色を，memory buffer は画素値を全スライスに"
     "ついて保存する．形式はファイル名の拡張子で決まる．mi: specified slices は指定したスライス範囲を mi で"
     "保存する．"},
    {"named raw", "画像全体を，大きさ・型・バイト順・オフセットを名前に持つ raw ファイルに保存する．"},
    {"sequential bmp", "各スライスのクロップ領域の表示を，名前の後ろに 5 桁の番号を付けた bmp に保存する．"},
    {"animation gif", "指定したスライス範囲の表示をアニメーション gif に保存する．"},
    {"info", "画像の情報を表示し，コメントを書き加える．"},
    {"print", "ウインドウを印刷する．"},
    {"contrl panel", "ウインドウ下部のコントロールパネルの表示を切り替える．"},
    {"sync{On,Off} / syncAll",
     "このウインドウの同期 (syncOn/syncOff)，またはすべてのウインドウの同期 (syncAll) を切り替える．同期した"
     "ウインドウはスライス，クロップ，拡大，画像名の表示をそろえる．"},
    {"resize", "同期したウインドウの表示領域の大きさを数値でそろえる．"},
    {"align", "同期したウインドウを画面に並べる．"},
    {"image name", "画像名の表示を切り替える．"},
    {"to front", "同期したウインドウを前面に出す．"},
    {"setup", "syncAll，to front，resize，align を順に実行する．"},
    {"pixel value",
     "カーソル位置の画素値の表示形式を切り替える．rXXX, gXXX, bXXX (カラー)，XXX (整数)，fXXX (実数) の"
     "形式と非表示を順に選ぶ．"},
    {"pseudo", "疑似カラー表示 pseudo1 から pseudo4 と通常表示 (pseudoOff) を順に切り替える．"},
    {"set min/max", "画素値正規化の最小値と最大値を設定する．"},
    {"crop/uncrop",
     "crop は数値でクロップする (表示領域のドラッグでもクロップできる)．uncrop はクロップを元に戻す．"},
    {"set cursor", "カーソルを指定した座標に固定する．"},
    {"describe pixel", "画素の説明表 (csv) を読み，カーソル位置の画素の説明を表示する．"},
    {"inverse", "濃淡 (各バンドの表示範囲) を反転する．"},
    {"extract", "指定した画素値だけを表示し，ほかの画素を 0 として表示する．"},
    {"threshold", "閾値で２値表示する．"},
    {"signed {byte, short, int} -> signed short", "符号ありとして読んだ画素値の 16 bit 画像を新しく開く．"},
    {"signed {byte, short, int} -> signed int", "符号ありとして読んだ画素値の 32 bit 画像を新しく開く．"},
    {"unsigned {byte, short, int} -> signed short", "符号なしとして読んだ画素値の 16 bit 画像を新しく開く．"},
    {"unsigned {byte, short, int} -> signed int", "符号なしとして読んだ画素値の 32 bit 画像を新しく開く．"},
    {"double -> int", "実数画像を 10 のべき乗で拡大して 32 bit 整数画像を開き，その倍率を表示する．"},
    {"double -> short", "実数画像を 10 のべき乗で拡大して 16 bit 整数画像を開き，その倍率を表示する．"},
    {"RGB 32bit -> Y (in YIQ) 16bit", "カラー画像の輝度 Y の 16 bit 画像を新しく開く．"},
    {"overlay mask", "マスク画像に色を付けて重ねて表示する．"},
    {"mark", "マーク表の点の表示を切り替える (markOn/markOff)．"},
    {"help", "このヘルプを表示する．"},
    {"z = ?  <|>", "コントロールパネル: 表示するスライスを選ぶ．"},
    {"gray, red, green, blue <|> <|>",
     "コントロールパネル: バンドを選び，その表示範囲の最小値と最大値を与える．"},
    {"crop roi <|>", "コントロールパネル: 最後にクリックした点を中心に，この大きさの正方形でクロップする．"},
    {"uncrop", "コントロールパネル: クロップを元に戻す．"},
    {"ctrl+{UP_ALLOW, DOWN_ALLOW}", "スライスを一つ前または後ろに移す．"},
    {"shift+{>, <}", "ウインドウの大きさを 1.1 倍または 0.9 倍にする．"},
};

// The lines of text, each behind the indent, then the separator.
class Text {
public:
    // Copies the indent once, so all lines of one text share it even if the static setting changes
    // while the text is being built.
    explicit Text(const std::string& indent) : indent_(indent) {}
    // Expects a single line. A newline inside l would leave the part after it without an indent,
    // which is why blocks go through lines() or embedded(). The view is read before the call
    // returns, so a temporary string may be passed.
    void line(std::string_view l) {
        text_ += indent_;
        text_ += l;
        text_ += HelpLMF::LSEP;
    }
    // The title brings its own leading blank: level 0 with " 名前" gives "● 名前" at base index 0. A
    // level that runs past the eighth mark ends the whole text with the index error of it().
    void heading(int32_t level, std::string_view title) { line(HelpLMF::it(level) + std::string(title)); }
    // Every line of a block of lines.
    void lines(const std::string& block) {
        // getline() drops the newline, and a final newline does not count as one more empty line:
        // "a\nb" and "a\nb\n" both give two lines. Empty lines inside the block are kept and get
        // the indent, and an empty block adds nothing.
        std::istringstream in(block);
        for (std::string l; std::getline(in, l);)
            line(l);
    }
    // An embedded help text that puts the indent before its lines itself.
    void embedded(const std::string& block) {
        std::istringstream in(block);
        for (std::string l; std::getline(in, l);) {
            // rfind() from position 0 can only match at the start, so this asks whether the line
            // begins with the indent. With an indent of two blanks, a line that has them stays as
            // it is and a line without them receives them, so no line is indented twice. An empty
            // indent matches every line.
            if (l.rfind(indent_, 0) != 0) text_ += indent_;
            // Puts back the separator that getline() took off.
            text_ += l + HelpLMF::LSEP;
        }
    }
    // The reference is good only while the Text lives. message() returns by value, so the string
    // is copied out before its local Text goes away.
    const std::string& text() const { return text_; }

private:
    const std::string indent_;
    std::string text_;
};

} // namespace

// Writes the sections in reading order with headings at levels 0 and 1, and hands level 2 to the
// two embedded format texts. The base index therefore has to leave room below it in the eight
// marks; with a base index of 7 the first level 1 heading already throws.
std::string HelpLMF::message() {
    Text t(baseIndent);
    t.heading(0, " 名前");
    t.line("   lumo : 画像ビューワ (image viewer)");

    t.heading(0, " 形式");
    t.line("   prompt% lumo [-u] [-signedType +1|0|-1] [-suffix SUFFIX] [-r min max] [-ws xsize ysize] "
           "[-wp xposition yposition] [-editON] [-sample #] image1 image2 ...");

    t.heading(0, " 機能説明");
    t.line("   画像ファイルの読み込み，表示，書き出しなどを行う画像ビューワ．");
    t.line("   -suffix SUFFIX : 各画像名の後ろに \".\" と SUFFIX を付けたファイルを読む．");
    t.line("   -u : 入力画像の各画素を符号なし整数として解釈する (-signedType +1 と同じ)．");
    t.line("   -r min max : 画素値正規化のための最小値と最大値を与える．");
    t.line("   -ws xsize ysize : ウインドウの初期サイズを与える．");
    t.line("   -wp xposition yposition : ウインドウの初期位置を与える．");
    t.line("   -sample # : オプションではなく，画像名として扱われる．");

    t.heading(0, " コンポーネントの説明");
    // The name is turned into a string first, because two character pointers cannot be joined with
    // +. The entry "print" comes out as "   print : " followed by its meaning.
    for (const Component& c : kComponents)
        t.line("   " + std::string(c.name) + " : " + c.meaning);
    t.line("-----");

    t.heading(0, " mark 表示");
    t.line(
        "   マーク表 (csv または fcsv) の各行のうち，フィールド \"id\" が画像名に合う行を，フィールド \"x\", "
        "\"y\", \"z\" の位置にマークとして描く．");
    t.line("   マーク上で右クリックすると，そのマークの特徴ベクトル (その行の全フィールド) を表示する．");
    t.line("   マーク表の例:");
    t.line(">>> ここから <<<");
    t.line("id,x,y,z,mark_color,mark_type,mark_size");
    t.line("ct.mi,50,50,0,0x0000ff,cross,5");
    t.line("ct.mi,100,100,1,0xff0000,circle,5");
    t.line(">>> ここまで <<<");
    t.line("   フィールド:");
    // The field list comes from the frame class as one block, so it is split here to give each of
    // its lines the indent.
    t.lines(ZuLumoFrame::toFCSVMARKString());

    t.heading(0, " sequential bmp によるボリュームレンダリング");
    t.line("   1) window → crop で描きたい領域をクロップする．");
    t.line(
        "   2) file → save → sequential bmp で名前 (例えば ct_) を与えると，ct_00000.bmp, ct_00001.bmp, ... "
        "が書かれる．");
    t.line("   3) 外部の画像ツール (ImageJ など) で連番画像として読み込み，ボリュームレンダリングを行う．");

    t.heading(0, " キャプチャライブラリの設定 (動画ファイルとカメラ)");
    t.heading(1, " OpenCV (Windows)");
    t.line("   OpenCV の dll のあるフォルダを PATH に加えてから lumo を起動するバッチファイル (例えば "
           "lumo_opencv.bat) を作り，それで起動する．例:");
    // Each doubled backslash prints as one, so the reader sees a batch line ready for use.
    t.line("     set PATH=C:\\opencv\\build\\x64\\vc15\\bin;%PATH%");
    t.line("     lumo %*");
    t.line("   環境変数 ZUVIDEO_PIXELS は設定しないか OPENCV にする (既定)．");
    t.heading(1, " WebCam ライブラリ (Windows)");
    t.line("   WebCam ライブラリの dll のあるフォルダを PATH に加え，環境変数 ZUVIDEO_PIXELS を WEBCAM "
           "にしてから lumo "
           "を起動するバッチファイル (例えば lumo_webcam.bat) を作り，それで起動する．例:");
    t.line("     set PATH=C:\\webcam\\lib;%PATH%");
    t.line("     set ZUVIDEO_PIXELS=WEBCAM");
    t.line("     lumo %*");
    t.line("   Linux では OpenCV の videoio "
           "ライブラリを入れておくと，最初に動画やカメラを開いたときに読み込まれる．"
           "カメラは /dev/video? を使う．WEBCAM モードでは見つかったカメラの一覧の番号で選ぶ．");

    t.heading(0, " カメラ起動");
    t.line("   zuvideo_pixels_device_?.txt という名前のファイル (? は 0, 1, 2, ...) を読むと，カメラ ? "
           "を起動して"
           "ウインドウに表示する．");
    t.line("   例: zuvideo_pixels_device_0.txt");

    t.heading(0, " エディットモード");
    t.lines(ZuLumoFrame::toEditModeString());

    t.heading(0, " 画像形式");
    t.heading(1, " mi 画像形式");
    // The embedded text belongs under a level 1 heading, so it is asked for two levels below the
    // base and three blanks further in. With base index 0 and no indent it starts from ○ with
    // three blanks. That indent begins with the one of this text, so embedded() leaves lines that
    // already carry it alone.
    t.embedded(fund::mi::ZuMappedImage::helpMessage(indexOfBaseItem + 2, baseIndent + "   "));
    t.heading(1, " named raw 画像形式");
    t.embedded(fund::nraw::ZuNamedRaw::helpMessage(indexOfBaseItem + 2, baseIndent + "   "));
    t.heading(1, " その他の画像形式");
    t.line("   cvl と parl は研究室内の既存の画像形式に由来する．");

    t.heading(0, " 既知の不具合など");
    t.line("   1) コントロールパネルの (min, max) はスクリプトウインドウによる画素値の変更に追従しない．"
           "set min/max で手動で設定する．");
    t.line("   2) マスクツールと window → direction, rotation の変換は併用しにくい．");
    t.line("   3) DICOM 画像は読めない．");
    t.line("   4) 複数のカメラを同時に使うと止まることがある．");
    t.line("   5) ヘルプの書式が不揃いである．");
    t.line("   6) 例外処理が不十分である．");
    t.line("   7) その他，不足がある．");

    // Lists all eight marks from the first, whatever the base index is, so the reader can tell
    // which mark is nested in which.
    t.heading(0, " item order = " + itemOrder());

    t.heading(0, " Version");
    t.line(std::string("   ") + ZuLumoFrame::rcsId);
    t.lines(fund::zupinfo::ZuPkgInfo::signature());
    return t.text();
}

} // namespace zupkg::tk::lumo
