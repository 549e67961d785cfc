// The help texts of the viewer's tool windows.
#include "zupkg/tk/lumo/HelpLMF.hpp"

namespace zupkg::tk::lumo {

// Holds the fixed help texts of six tool windows. Each message() passes its text to
// HelpLayout::lines(), which puts that class's indent before every entry and the separator after
// it. The settings are kept per class, so an indent set for one text leaves the other five alone,
// and since no text here uses an item mark, the index has no effect on them.
std::string HelpVET::message() {
    return lines({
        "ValueExtractor",
        "指定した画素値以外の画素を 0 として表示します．画素値はテキストエリアに CSV 形式で，一つずつ，"
        "または記号 '>' で連続値として書きます．例では 2, 3, -5, 10, 11, 12 の画素はそのまま，"
        "それ以外は 0 として表示されます．",
        "例",
        "2,3,-5,10>12",
    });
}

// In the sample, the row "10, 20, 0, 0, 1.5, 3, abc" belongs to the pixel (10, 20, 0); its fourth
// cell is the reserved word and the information starts at 1.5.
std::string HelpPD::message() {
    return lines({
        "PixelDescriptor",
        "各行の第 1 セルに x 座標（整数），第 2 セルに y 座標，第 3 セルに z 座標，第 4 セルにビューアの"
        "予約語（現在は \"0\"），第 5 セル以降に任意の情報を書きます．現在のクロップ領域外の行は"
        "読み飛ばします．マウスカーソルが行の座標に来ると，その行の情報をテキストエリアに表示します．",
        "CSV形式ファイルの例）",
        ">>> ここから <<<",
        "10, 20, 0, 0, 1.5, 3, abc",
        "11, 21, 1, 0, 2, 4.25, def",
        "12, 22, 2, 0, ghi, 5, 6.0",
        ">>> ここまで <<<",
    });
}

// The type entry is two literals without a comma between them and prints as one line. A comma lost
// elsewhere in the list would join two lines in the same way, without a compile error.
std::string HelpOM::message() {
    return lines({
        "MaskOverlayer",
        "マスク画像の 0 でない画素を，表示画像にマスク領域として重ねて表示する．",
        "mask file : マスク画像を読み込む．",
        "name : 読み込んだマスクのファイル名．",
        "label : マスクのラベル．",
        "type : 表示画像の各画素値に次の RGB 値を適用しない(-)，論理和(or)，論理積(and)，上書き(set)．"
        "上の行から順に適用する．",
        "red,green,blue : マスクの色を整数で与える．",
        "overlay : 重ね表示を切り替える．",
        "-----",
        "ビューアの window → direction と rotation には対応していない．",
    });
}

std::string HelpMP::message() {
    return lines({
        "Mask producer",
        "マスク画像を作成する．",
        "1) label にラベル値をセットする．0 から 127 まで，0 は書き込んだラベルを消す（消しゴム）．",
        "2) radius に半径をセットする．１を与えると１画素だけ書き込む．",
        "3) editMode:ON でマスク画素にラベル値を書き込み，ドラッグ領域の切り出しを止める．"
        "OFF で通常のドラッグによる切り出し．",
        "4) show でマスク表示を切り替える．",
        "5) ラベル値はマスク画像を上書きする．",
        "-----",
        "a) File → save で現在のマスクを MI ファイルに保存する．",
        "b) File → open で MI ファイルからマスク画像を読み込む．",
        "ビューアの window → direction と rotation はファイル機能では扱わない．",
    });
}

// The empty last entry ends the text with a line that holds only the indent.
std::string HelpTH::message() {
    return lines({
        "画像を２値化する．th ボタンを押下して",
        "１）２値化しない，",
        "２）th 以上を１，それ以外を０にする，",
        "３）th 以下を１、それ以外を０にする，",
        "を選択する．",
        "",
    });
}

std::string HelpVE::message() {
    return lines({
        "Value editor",
        "",
        "指定半径内を指定された画素値で上書きする．",
        "  ",
        "使用方法",
        "1) radius に半径をセットする．１を与えると１画素だけ上書きすることができる．",
        "2) 画素値を int 型 もしくは double 型 もしくは band 型( 1 byte x 4 個 )でセットし,"
        "対応する「set」ボタンを押下する．",
        "3) 画素をクリックし，画素値を上書きする．",
        "  ",
        "-----",
        "a) push で現在の画像をバッファに保存し，pop で復帰することができる．",
        "  ",
    });
}

} // namespace zupkg::tk::lumo
