/*
 * Computes every pixel from its position, the Look and the matching input pixel alone, so an image
 * can be filled in bands of rows, in any order, with the same result. renderRows first turns the
 * Look into constants for the whole image, then sums waves and rings into one field per pixel.
 * That field and the value noise set hue and brightness, which hsv packs into a QRgb. No state
 * survives a call, so each band works out the constants again.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr double kGoldenAngle = 2.399963229728653;
constexpr double kTau = 2.0 * std::numbers::pi;

double fraction(double x)
{
    return x - std::floor(x);
}

// Both multipliers are odd and each xor-shift can be undone, so different inputs never collide; 0
// stays 0.
uint32_t mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Negative coordinates wrap to unsigned, so the lattice continues left of and above zero. The
// result runs from 0 to 1 inclusive.
double latticeValue(int x, int y, uint32_t seed)
{
    const uint32_t h = mix(uint32_t(x) * 0x8da6b343U ^ uint32_t(y) * 0xd8163841U ^ seed);
    return double(h) / 4294967295.0;
}

// Smooth value noise with six cells across a unit of the plane.
double valueNoise(double u, double v, uint32_t seed)
{
    const double x = u * 6.0, y = v * 6.0;
    // Truncation would put -0.5 in cell 0 with offset -0.5; floor gives cell -1 and offset 0.5,
    // keeping offsets within [0, 1).
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // The curve is flat at 0 and 1, so neighbouring cells join without a crease.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = latticeValue(x0, y0, seed), b = latticeValue(x0 + 1, y0, seed);
    const double c = latticeValue(x0, y0 + 1, seed), d = latticeValue(x0 + 1, y0 + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

int channel(double value)
{
    return std::clamp(int(std::lround(value * 255.0)), 0, 255);
}

// Hue counts in turns and wraps. Hue 0.25, saturation 0.75, value 0.8 gives sector 1, f 0.5, p
// 0.2, q 0.5, hence channels 128, 204, 51.
QRgb hsv(double hue, double saturation, double value, int alpha)
{
    const double h = fraction(hue) * 6.0;
    // A tiny negative hue can round up to a fraction of exactly 1.0; the remainder brings sector 6
    // back to 0.
    const int sector = int(h) % 6;
    const double f = h - std::floor(h);
    const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
    double r = value, g = t, b = p;
    switch (sector) {
    case 1:
        r = q;
        g = value;
        b = p;
        break;
    case 2:
        r = p;
        g = value;
        b = t;
        break;
    case 3:
        r = p;
        g = q;
        b = value;
        break;
    case 4:
        r = t;
        g = p;
        b = value;
        break;
    case 5:
        r = value;
        g = p;
        b = q;
        break;
    default: break;
    }
    return qRgba(channel(r), channel(g), channel(b), alpha);
}

}  // namespace

void renderRows(QImage& image, const Look& look, const QImage& input, int firstRow, int endRow)
{
    const int width = image.width(), height = image.height();
    // The shorter side spans -1 to 1: at 200 by 100, u starts at -2 and v at -1.
    const double scale = 2.0 / std::max(1, std::min(width, height));

    double turn = 0;
    for (double angle : look.angles)
        turn += angle * std::numbers::pi / 180.0;
    const double cosTurn = std::cos(turn), sinTurn = std::sin(turn);

    bool invert = false, mirror = false, checker = false, swap = false;
    for (size_t k = 0; k < look.checkboxes.size(); ++k) {
        if (!look.checkboxes[k])
            continue;
        // Effects repeat every four boxes and toggle, so checking the first and the fifth cancels
        // out.
        switch (k % 4) {
        case 0: invert = !invert; break;
        case 1: mirror = !mirror; break;
        case 2: checker = !checker; break;
        default: swap = !swap; break;
        }
    }

    const uint32_t seed = mix(uint32_t(look.variation));
    const double baseHue = fraction(look.variation * 0.6180339887498949);

    // What each control contributes depends on its index and value only, so
    // it is worked out once per image, not once per pixel.
    struct Wave {
        double cosDirection, sinDirection, amplitude, frequency, phase;
    };
    std::vector<Wave> waves;
    for (size_t k = 0; k < look.sliders.size(); ++k) {
        const double s = look.sliders[k];
        const double direction = double(k) * kGoldenAngle;
        // A slider at 0 still draws a wave of height 0.25; whole-number steps change only the
        // height, since the phase moves by full turns.
        waves.push_back(
            {std::cos(direction), std::sin(direction), 0.25 + std::abs(s), 3.0 + 2.0 * double(k), s * kTau});
    }
    struct Rings {
        double cx, cy;
        int rings;
    };
    std::vector<Rings> ringSets;
    for (size_t k = 0; k < look.intSliders.size(); ++k) {
        // The first set is centred, later ones sit 0.3 away. Widening before abs keeps the
        // smallest int from overflowing; counts stay within 1 to 40.
        ringSets.push_back({0.3 * std::cos(double(k) * kGoldenAngle) * (k > 0),
                            0.3 * std::sin(double(k) * kGoldenAngle) * (k > 0),
                            int(std::abs(int64_t(look.intSliders[k])) % 40) + 1});
    }

    for (int y = firstRow; y < endRow; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* inputRow = input.isNull() ? nullptr : reinterpret_cast<const QRgb*>(input.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            double u = (x - width / 2.0) * scale, v = (y - height / 2.0) * scale;
            // Folding before the rotation keeps the mirror axis upright in the picture.
            if (mirror)
                u = std::abs(u);
            const double ru = u * cosTurn - v * sinTurn, rv = u * sinTurn + v * cosTurn;

            double field = 0;
            for (const Wave& wave : waves) {
                const double along = ru * wave.cosDirection + rv * wave.sinDirection;
                field += wave.amplitude * std::sin(wave.frequency * along + wave.phase);
            }
            for (const Rings& set : ringSets) {
                const double r = std::hypot(ru - set.cx, rv - set.cy);
                field += 0.8 * std::sin(r * set.rings * std::numbers::pi);
            }
            const double grain = valueNoise(ru + 1.0, rv + 1.0, seed);

            double hue = baseHue + 0.12 * field + 0.2 * grain;
            // However many controls add to the field, tanh holds brightness between 0.2 and 0.9.
            double value = 0.55 + 0.35 * std::tanh(field);
            if (checker && ((int(std::floor(ru * 4)) + int(std::floor(rv * 4))) & 1))
                value = 1.0 - value;
            if (invert) {
                hue += 0.5;
                value = 1.0 - value * 0.8;
            }
            // Alpha falls from 255 at the centre to 128 at a square image's corners.
            const double corner = std::min(1.0, std::hypot(u, v) / std::numbers::sqrt2);
            QRgb pixel = hsv(hue, 0.75, value, channel(1.0 - 0.5 * corner));
            if (swap)
                pixel = qRgba(qBlue(pixel), qRed(pixel), qGreen(pixel), qAlpha(pixel));
            if (inputRow) {
                const QRgb in = inputRow[x];
                pixel = qRgba((qRed(pixel) + qRed(in)) / 2, (qGreen(pixel) + qGreen(in)) / 2,
                              (qBlue(pixel) + qBlue(in)) / 2, qAlpha(pixel));
            }
            row[x] = pixel;
        }
    }
}
