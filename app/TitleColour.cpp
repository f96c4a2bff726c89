/*
 * Keeps a title label's text a blue that reads against its window's background. TitleBlue tries
 * pure blue and, when its contrast ratio falls short of 4.5, steps its lightness towards white or
 * black until it does. KeepTitleBlue colours the label once and again on every palette change of
 * its window, through an event filter the label owns.
 */
#include "TitleColour.h"

#include <QEvent>
#include <QLabel>
#include <cmath>

namespace {

constexpr double kReadable = 4.5; // WCAG AA for text
constexpr int kBlueHue = 240;
// Below this background luminance white text reads better than black.
constexpr double kDarkBelow = 0.179;

// Linearises one sRGB channel given in 0 to 1.
double Channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Relative luminance, from 0 for black to 1 for white.
double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

void Recolour(QLabel& label) {
    const QWidget* window = label.window();
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText,
                     TitleBlue(window->palette().color(window->backgroundRole())));
    label.setPalette(palette);
}

class PaletteWatch : public QObject {
public:
    explicit PaletteWatch(QLabel& label) : QObject(&label), label_(label) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            Recolour(label_);
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel& label_;
};

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The 0.05 keeps the ratio finite on black: black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TitleBlue(const QColor& background) {
    const QColor pure(0, 0, 255);
    if (ContrastRatio(pure, background) >= kReadable)
        return pure;
    // Pure blue is lightness 128 (of 255); walk towards white on a dark
    // background, towards black on a light one, until the text is readable.
    const int step = Luminance(background) < kDarkBelow ? 1 : -1;
    QColor best = pure;
    // The walk ends at 255 or 0 at worst; the best contrast seen is kept, so a background no blue
    // reaches 4.5 against still gets the most readable one.
    for (int lightness = 128; lightness >= 0 && lightness <= 255; lightness += step) {
        const QColor blue = QColor::fromHsl(kBlueHue, 255, lightness);
        if (ContrastRatio(blue, background) > ContrastRatio(best, background))
            best = blue;
        if (ContrastRatio(blue, background) >= kReadable)
            return blue;
    }
    return best;
}

void KeepTitleBlue(QLabel& label) {
    Recolour(label);
    // The filter is a child of the label and watches the window, where the background colour
    // lives.
    label.window()->installEventFilter(new PaletteWatch(label));
}
