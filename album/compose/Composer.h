#pragma once
// The drawing that the slideshow and the export share: the steps of the transitions and the
// framed frame picture. Images in, images out; whoever shows or writes the result owns it.
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

namespace compose {

// The blinds open every kBlindsGap-th line, shifted by one line a pass, over kBlindsPasses
// passes; lines run up to the screen box's outside size in twips, used as pixels.
constexpr int kBlindsGap = 23;
constexpr int kBlindsPasses = 27;
constexpr int kBlindsReachX = 12033, kBlindsReachY = 9033;

// The blinds' line kinds: 1 columns, 2 rows, 3 both.
enum BlindsMode { BlindsColumns = 1, BlindsRows = 2, BlindsBoth = 3 };

// Copies line `line` of next onto screen: a column, a row, or both (a row only while it lies
// within kBlindsReachY).
void blindsLine(QImage& screen, const QImage& next, int mode, int line);

// Copies the block of next at its own place onto screen.
void mosaicBlock(QImage& screen, const QImage& next, const QRect& block);

// One step of the fade in a single pass: screen becomes cleared with next blended over it at
// alpha. False (screen untouched) when next does not cover screen or the blend cannot run in
// one pass; fadeOver then draws the step onto a cleared screen.
bool fadeOnto(QImage& screen, const QImage& cleared, const QImage& next, int alpha);
// Blends next at alpha over what screen shows, from its top-left corner.
void fadeOver(QImage& screen, const QImage& next, int alpha);

// What frames an export's picture: the white band picture, the decorative frame (combined by
// AND; null for none) and, in the text-frame mode, the text with its font.
struct FrameDesign {
    QImage band;
    QImage decoration;
    QString text;
    QFont font;
};

// The frame an export keeps of the screen: the picture inside a white octagon margin, four
// white bands, the decorative frame and the text's first ten characters in white at the top
// right. The frame has the screen's size.
QImage framePicture(QImage screen, const FrameDesign& design);

} // namespace compose
